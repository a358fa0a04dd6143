// The strong format's public keys: Bech32 against BIP 173's vectors, X25519
// against RFC 7748's, keys made by age-keygen, files sealed for recipients
// and opened with identities, the X25519 stanza's refusals, files made by
// age and by an independent script (tests/fixtures/age_fixtures.txt), and
// the armor as written.
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "age/age.h"
#include "age/bech32.h"
#include "age/crypto.h"
#include "age/state.h"
#include "age_memory.h"
#include "name_of.h"
#include "report/cause.h"

namespace {

// Each pair of hex digits becomes one byte. A single digit left at the end is dropped.
std::vector<unsigned char> unhex(const std::string &text) {
    std::vector<unsigned char> bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<unsigned char>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Only ASCII letters change, so the result never depends on the locale.
std::string lower(std::string text) {
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string upper(std::string text) {
    for (char &c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// BIP 173's valid strings: each decodes, and its values with its
// human-readable part encode to it again, in its own case.
TEST(AgeBech32, ValidVectorsDecodeAndEncodeAgain) {
    const char *valid[] = {
        "A12UEL5L",
        "a12uel5l",
        "an83characterlonghumanreadablepartthatcontainsthenumber1andtheexcludedcharactersbio1tt5tg"
        "s",
        "abcdef1qpzry9x8gf2tvdw0s3jn54khce6mua7lmqqqxw",
        "11qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqc8247"
        "j",
        "split1checkupstagehandshakeupstreamerranterredcaperred2y9e3w",
    };
    // The length of each decoded text must equal its human-readable part, the separator '1', one
    // character per value and six checksum characters.
    for (const std::string text : valid) {
        unsigned char values[128];
        int hrp_length = -1;
        int count = bech32_decode(text.data(), static_cast<int>(text.size()), &hrp_length, values,
                                  sizeof values);
        ASSERT_GE(count, 0) << text;
        EXPECT_EQ(hrp_length + 1 + count + 6, static_cast<int>(text.size())) << text;
        std::string hrp = text.substr(0, hrp_length);
        char again[200];
        // The case to encode in is taken from the first character. The texts in mixed case are
        // among the invalid ones.
        bool upper = text[0] == 'A';
        int length = bech32_encode(hrp.c_str(), values, count, upper, again);
        // Encoding again must give back every character, so the case must be kept too.
        EXPECT_EQ(std::string(again, length), text);
    }
}

TEST(AgeBech32, InvalidVectorsRefused) {
    // Each row pairs a text with the reason it must fail, printed when it does not.
    const std::string invalid[][2] = {
        {std::string("\x20") + "1nwldj5", "a character out of range in the human-readable part"},
        {std::string("\x7F") + "1axkwrx", "a character out of range in the human-readable part"},
        {std::string("\x80") + "1eym55h", "a character out of range in the human-readable part"},
        {"pzry9x0s0muk", "no separator"},
        {"1pzry9x0s0muk", "an empty human-readable part"},
        {"10a06t8", "an empty human-readable part"},
        {"1qzzfhee", "an empty human-readable part"},
        {"x1b4n0q5v", "a character outside the set"},
        {"li1dgmt3", "a checksum too short"},
        {std::string("de1lg7wt") + "\xFF", "a bad character in the checksum"},
        {"A1G7SGD8", "a checksum computed over the upper case"},
        {"a12UEL5L", "mixed case"},
        {"a12uel5m", "a wrong checksum"},
        // Bech32m's constant instead of Bech32's (BIP 350's valid "a1lqfn3a").
        {"a1lqfn3a", "the Bech32m checksum"},
    };
    // A refused text decodes to -1 whatever its reason.
    for (const auto &c : invalid) {
        unsigned char values[128];
        int hrp_length = -1;
        EXPECT_EQ(bech32_decode(c[0].data(), static_cast<int>(c[0].size()), &hrp_length, values,
                                sizeof values),
                  -1)
            << c[1];
    }
}

// No limit of 90 characters: an age identity is 74, and a longer text is
// read as well.
TEST(AgeBech32, NoLengthLimit) {
    unsigned char values[200] = {}, back[200];
    char text[300];
    // 150 zero values make a text far past 90 characters, and it must decode back to the same
    // count.
    int length = bech32_encode("age", values, 150, false, text);
    int hrp_length;
    EXPECT_EQ(bech32_decode(text, length, &hrp_length, back, sizeof back), 150);
}

// Groups of 5 bits: the padding is at most 4 bits, all zero.
TEST(AgeBech32, BitsConvertOneWayOnly) {
    // Every byte count from 0 to 40 makes a round trip. The values i * 37 + 11 make neighbouring
    // bytes differ, so a shifted bit shows.
    for (int count = 0; count <= 40; count++) {
        unsigned char bytes[40], values[70], back[40];
        for (int i = 0; i < count; i++)
            bytes[i] = static_cast<unsigned char>(i * 37 + 11);
        int groups = bech32_from_bytes(bytes, count, values);
        // The group count is the bit count rounded up to fives. For example, 32 bytes are 256
        // bits, which make 52 groups (260 bits) with 4 bits of padding.
        EXPECT_EQ(groups, (8 * count + 4) / 5);
        ASSERT_EQ(bech32_to_bytes(values, groups, back), count);
        EXPECT_EQ(memcmp(bytes, back, count), 0);
    }
    struct Case {
        std::vector<unsigned char> values;
        int count;
    } cases[] = {
        {{31, 28}, 1},                     // 0xFF and two zero bits
        {{31, 29}, -1},                    // two bits over, not zero
        {{0}, -1},                         // five bits over: a whole group too many
        {{0, 0, 0, 0}, 2},                 // four bits over
        {{0, 0, 0, 0, 0}, 3},              // 25 bits: one over
        {{0, 0, 0, 0, 1}, -1},             // the bit over not zero
        {{0, 0, 0, 0, 0, 0, 0, 0, 0}, -1}, // 45 bits: five over
        {{0, 0, 0, 0, 0, 0, 0, 0}, 5},
    };
    // bech32_to_bytes gives the byte count, or -1 when the padding is too long or not zero.
    for (const Case &c : cases) {
        unsigned char back[8];
        EXPECT_EQ(bech32_to_bytes(c.values.data(), static_cast<int>(c.values.size()), back),
                  c.count)
            << c.values.size();
    }
}

// RFC 7748, section 5.2 (the two single products) and 6.1 (Alice and Bob).
TEST(AgeX25519, PublishedVectors) {
    // The cryptographic library is started before any X25519 product.
    ASSERT_TRUE(crypto_ready());
    const char *products[][3] = {
        {"a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4",
         "e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c",
         "c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552"},
        {"4b66e9d4d1b4673c5ad22691957d6af5c11b6421e0ea01d42ca4169e7918ba0d",
         "e5210f12786811d3f4b7959d0538ae2c31dbe7106fc03c3efc4cd549c715a493",
         "95cbde9476e8907d7aade45cb4b873f88b595a68799fa152e6f8f7647aac7957"},
    };
    unsigned char out[32];
    for (auto &p : products) {
        // Each row is a scalar, a u-coordinate and their product, all in hex.
        ASSERT_TRUE(x25519(unhex(p[0]).data(), unhex(p[1]).data(), out));
        EXPECT_EQ(hex(out, 32), p[2]);
    }
    const auto alice = unhex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
    const auto bob = unhex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
    unsigned char alice_public[32], bob_public[32];
    // The product with X25519_BASE_POINT gives each side's public key.
    ASSERT_TRUE(x25519(alice.data(), X25519_BASE_POINT, alice_public));
    ASSERT_TRUE(x25519(bob.data(), X25519_BASE_POINT, bob_public));
    EXPECT_EQ(hex(alice_public, 32),
              "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
    EXPECT_EQ(hex(bob_public, 32),
              "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
    const std::string shared = "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742";
    // Either scalar times the other side's public key gives the same shared secret.
    ASSERT_TRUE(x25519(alice.data(), bob_public, out));
    EXPECT_EQ(hex(out, 32), shared);
    ASSERT_TRUE(x25519(bob.data(), alice_public, out));
    EXPECT_EQ(hex(out, 32), shared);
}

// Key pairs: one age-keygen made (1.1.1), and the fixtures' own, whose
// public key age-keygen -y gives too.
const char *const PAIRS[][2] = {
    {"AGE-SECRET-KEY-16LYV6CK2C67RXTLGV3CKJD55PX64ZKCDH026YWAWAULGE03CXWPS57MQJX",
     "age173sgne8l3r6prhm3x28m5lqjqatwjn7xn7l3e7ls2clmenyzcsfqpynavw"},
    {"AGE-SECRET-KEY-10ZXCAD7G8ZXXTHUGZLXM83PSP3J65KZ5029V2FCZTHHH9JEQ420Q0EPMUH",
     "age1jerfjk4w52qmrrfcq96a9f7uz4ad32vzh2ryeyr8j35uds5jquks8h3l8c"},
};
// The fixtures in tests/fixtures are sealed for this pair, so its identity opens them.
const std::string IDENTITY = PAIRS[1][0], RECIPIENT = PAIRS[1][1];

// The cause is printed to standard error and captured, so a test can look for its words.
std::string said_cause() {
    ::testing::internal::CaptureStderr();
    print_cause();
    return ::testing::internal::GetCapturedStderr();
}

// EXPECT_TRUE, not ASSERT_TRUE, lets a helper that returns a value report a failed parse and
// return the identity as it stands.
AgeIdentity identity_of(const std::string &text) {
    AgeIdentity identity;
    EXPECT_TRUE(age_parse_identity(text.data(), static_cast<int>(text.size()), &identity)) << text;
    return identity;
}
AgeRecipient recipient_of(const std::string &text) {
    AgeRecipient recipient;
    EXPECT_TRUE(age_parse_recipient(text.data(), static_cast<int>(text.size()), &recipient))
        << text;
    return recipient;
}

TEST(AgeKeys, PairsReadWrittenAndMatched) {
    for (auto &pair : PAIRS) {
        AgeIdentity identity = identity_of(pair[0]);
        AgeRecipient recipient = recipient_of(pair[1]), derived;
        // The public key derived from the secret scalar must match the recipient text written
        // beside it.
        ASSERT_TRUE(age_recipient_of(identity, &derived));
        EXPECT_EQ(hex(derived.key, 32), hex(recipient.key, 32)) << pair[1];
        char text[AGE_IDENTITY_LENGTH];
        age_identity_text(identity, text);
        // The text form must come back exactly, upper case included, for the identity and for the
        // recipient.
        EXPECT_EQ(std::string(text, AGE_IDENTITY_LENGTH), pair[0]);
        age_recipient_text(derived, text);
        EXPECT_EQ(std::string(text, AGE_RECIPIENT_LENGTH), pair[1]);
    }
}

// A key of count bytes, with a right checksum, after prefix.
std::string key_text(const char *prefix, int count, bool upper, int last_value = -1) {
    unsigned char bytes[40], values[80];
    for (int i = 0; i < count; i++)
        bytes[i] = static_cast<unsigned char>(i * 7 + 1);
    int groups = bech32_from_bytes(bytes, count, values);
    if (last_value >= 0)
        values[groups - 1] = static_cast<unsigned char>(last_value);
    char text[200];
    return std::string(text, bech32_encode(prefix, values, groups, upper, text));
}

TEST(AgeKeys, WrongTextsRefusedWithTheirReason) {
    std::string mixed = RECIPIENT, changed = RECIPIENT, changed_id = IDENTITY;
    // One character is changed to the other case, so the text mixes cases.
    mixed[5] = static_cast<char>(mixed[5] - 'a' + 'A');
    // The character at index 20 is swapped between 'q' and 'p', so it always differs from the
    // original and only the checksum can catch it.
    changed[20] = changed[20] == 'q' ? 'p' : 'q';
    changed_id.back() = changed_id.back() == 'Q' ? 'P' : 'Q';
    std::string id_mixed = IDENTITY;
    id_mixed[30] = static_cast<char>(id_mixed[30] - 'A' + 'a');
    struct Case {
        const char *what;
        bool identity; // read as an identity, or as a recipient
        std::string text;
        const char *says;
    } cases[] = {
        {"a recipient in mixed case", false, mixed, "mixes upper and lower case"},
        {"a recipient in upper case", false, upper(RECIPIENT), "begin with age1 in lower case"},
        {"a recipient with a character changed", false, changed, "checksum"},
        {"a recipient with a space after it", false, RECIPIENT + " ", "checksum"},
        {"a recipient cut", false, RECIPIENT.substr(0, 61), "checksum"},
        {"an identity as a recipient", false, IDENTITY, "begin with age1"},
        {"a recipient of 31 bytes", false, key_text("age", 31, false), "not 32 bytes"},
        {"a recipient of 33 bytes", false, key_text("age", 33, false), "not 32 bytes"},
        {"a recipient whose padding is not zero", false, key_text("age", 32, false, 17),
         "last character"},
        {"an empty recipient", false, "", "checksum"},
        {"an identity in lower case", true, lower(IDENTITY), "AGE-SECRET-KEY-1 in upper case"},
        {"an identity in mixed case", true, id_mixed, "mixes upper and lower case"},
        {"an identity with its checksum changed", true, changed_id, "checksum"},
        {"a recipient as an identity", true, RECIPIENT, "AGE-SECRET-KEY-1"},
        {"an identity of 31 bytes", true, key_text("AGE-SECRET-KEY-", 31, true), "not 32 bytes"},
        {"an identity of another prefix", true, key_text("AGE-PLUGIN-X-", 32, true),
         "AGE-SECRET-KEY-1"},
    };
    // The cause is cleared before each case, so said_cause shows only that case's reason.
    for (const Case &c : cases) {
        forget_cause();
        const int length = static_cast<int>(c.text.size());
        AgeIdentity identity;
        AgeRecipient recipient;
        EXPECT_FALSE(c.identity ? age_parse_identity(c.text.data(), length, &identity)
                                : age_parse_recipient(c.text.data(), length, &recipient))
            << c.what;
        std::string said = said_cause();
        // Only a fragment of the cause is looked for, so a rewording elsewhere in its text does
        // not fail the test.
        EXPECT_NE(said.find(c.says), std::string::npos) << c.what << ": " << said;
    }
    // No cause is left behind for the tests that follow.
    forget_cause();
}

TEST(AgeKeys, NewIdentitiesDifferAndReadBack) {
    AgeIdentity a, b;
    ASSERT_TRUE(age_new_identity(&a));
    // Two new identities must differ in their scalars and in their public keys. One of them must
    // also read back unchanged from its text.
    ASSERT_TRUE(age_new_identity(&b));
    EXPECT_NE(hex(a.scalar, 32), hex(b.scalar, 32));
    char text[AGE_IDENTITY_LENGTH];
    age_identity_text(a, text);
    AgeIdentity again = identity_of(std::string(text, AGE_IDENTITY_LENGTH));
    EXPECT_EQ(hex(again.scalar, 32), hex(a.scalar, 32));
    AgeRecipient ra, rb;
    ASSERT_TRUE(age_recipient_of(a, &ra));
    ASSERT_TRUE(age_recipient_of(b, &rb));
    EXPECT_NE(hex(ra.key, 32), hex(rb.key, 32));
}

class AgePublic : public AgeModule {};

// Byte i is (29 * i + 3) mod 256. The values repeat only every 256 bytes, so a misplaced chunk
// shows.
std::string pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; i++)
        bytes[i] = static_cast<char>((i * 29 + 3) & 0xFF);
    return bytes;
}

// The start gives the header's bytes, and each age_seal_next gives the next bytes read from
// memory. The loop ends at a zero count or at an error, and age_end follows either way.
std::string seal_for(const std::vector<AgeRecipient> &recipients, const std::string &plain) {
    const unsigned char *bytes;
    int count;
    std::string file;
    AgeResult result = age_seal_start_recipients(
        recipients.data(), static_cast<int>(recipients.size()), &bytes, &count);
    // The plain text is fed before the first age_seal_next reads it.
    feed(plain);
    while (result == AGE_OK && count > 0) {
        file.append(reinterpret_cast<const char *>(bytes), count);
        result = age_seal_next(from_memory, &bytes, &count);
    }
    EXPECT_EQ(result, AGE_OK) << said_cause();
    age_end();
    return file;
}

struct Opened {
    AgeResult start, result;
    std::string plain;
};
// The default step of 2^30 bytes feeds the whole file at once, while smaller steps split the file
// across reads. A public-key file starts with AGE_KEY_ERROR, and only then are the identities
// tried. age_end is called here only when the result is not AGE_OK.
Opened open_with(const std::string &file, const std::vector<AgeIdentity> &identities,
                 int step = 1 << 30) {
    Opened opened{AGE_OK, AGE_OK, ""};
    feed(file, step);
    opened.start = age_open_start(from_memory);
    opened.result = opened.start;
    if (opened.start == AGE_KEY_ERROR) {
        // The start's cause, that the file needs a public key, is dropped so that only the
        // identities' outcome is reported.
        forget_cause();
        opened.result = age_open_identities(identities.data(), static_cast<int>(identities.size()));
    }
    if (opened.result == AGE_OK)
        opened.result = read_chunks(&opened.plain);
    else
        age_end();
    return opened;
}

struct Pair {
    AgeIdentity identity;
    AgeRecipient recipient;
};
Pair new_pair() {
    Pair pair;
    EXPECT_TRUE(age_new_identity(&pair.identity));
    EXPECT_TRUE(age_recipient_of(pair.identity, &pair.recipient));
    return pair;
}

// The header's lines, from its version line to its MAC line.
std::vector<std::string> header_lines(const std::string &file) {
    std::vector<std::string> lines;
    size_t at = 0;
    for (;;) {
        size_t end = file.find('\n', at);
        lines.push_back(file.substr(at, end - at));
        at = end + 1;
        if (lines.back().compare(0, 3, "---") == 0)
            return lines;
    }
}

bool all_zero(const unsigned char *bytes, size_t count) {
    for (size_t i = 0; i < count; i++)
        if (bytes[i] != 0)
            return false;
    return true;
}

// Each recipient's stanza, in their order, opens with that recipient's key
// alone (unwrapped here with the library's primitives, as the format says),
// and each identity opens the file; the secrets are wiped after each step.
TEST_F(AgePublic, SealedForEachRecipientInOrder) {
    const std::vector<Pair> pairs = {new_pair(), new_pair(), new_pair()};
    std::vector<AgeRecipient> recipients;
    for (const Pair &p : pairs)
        recipients.push_back(p.recipient);
    const std::string plain = pattern(70000);
    // The secrets of the stanzas are wiped once they are written (age_end
    // would wipe them all).
    const unsigned char *bytes;
    int count;
    // The start alone writes the header. The secrets must already be zero here, before age_end.
    ASSERT_EQ(age_seal_start_recipients(recipients.data(), 3, &bytes, &count), AGE_OK);
    EXPECT_TRUE(all_zero(secrets.scalar, sizeof secrets.scalar));
    EXPECT_TRUE(all_zero(secrets.shared, sizeof secrets.shared));
    EXPECT_TRUE(all_zero(secrets.wrap_key, sizeof secrets.wrap_key));
    EXPECT_TRUE(all_zero(secrets.file_key, sizeof secrets.file_key));
    age_end();
    const std::string file = seal_for(recipients, plain);
    const std::vector<std::string> lines = header_lines(file);
    // The version line, two lines for each stanza and the MAC line: with 3 recipients, 8 lines.
    ASSERT_EQ(lines.size(), 2 + 2 * pairs.size());
    EXPECT_EQ(lines[0], "age-encryption.org/v1");
    for (size_t i = 0; i < pairs.size(); i++) {
        const std::string &stanza = lines[1 + 2 * i], &body = lines[2 + 2 * i];
        // A 32-byte share is 43 unpadded base64 characters, after "-> X25519 " (10 characters).
        ASSERT_EQ(stanza.size(), 10u + 43) << stanza;
        EXPECT_EQ(stanza.substr(0, 10), "-> X25519 ");
        EXPECT_EQ(body.size(), 43u);
        unsigned char share[32], sealed[32], shared[32], salt[64], key[32], file_key[16];
        for (size_t k = 0; k < 32; k++)
            share[k] = sealed[k] = 0;
        // Decoded by hand: the module's base64 is tested on its own.
        auto decode = [](const std::string &text, unsigned char *out) {
            static const std::string ALPHABET =
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
            unsigned bits = 0;
            int held = 0, n = 0;
            for (char c : text) {
                bits = (bits << 6 | static_cast<unsigned>(ALPHABET.find(c))) & 0xFFFF;
                held += 6;
                if (held >= 8) {
                    held -= 8;
                    out[n++] = static_cast<unsigned char>(bits >> held);
                }
            }
        };
        decode(stanza.substr(10), share);
        decode(body, sealed);
        // The identity's scalar times the share gives the secret the sealer got from its own
        // one-time scalar and the recipient's key.
        ASSERT_TRUE(x25519(pairs[i].identity.scalar, share, shared));
        memcpy(salt, share, 32);
        // The HKDF salt is the share followed by the recipient's key, 64 bytes, and the label is
        // the info.
        memcpy(salt + 32, pairs[i].recipient.key, 32);
        ASSERT_TRUE(hkdf_sha256(shared, 32, salt, 64, "age-encryption.org/v1/X25519", key));
        Aead *aead = aead_open(key);
        ASSERT_NE(aead, nullptr);
        static const unsigned char zero_nonce[12] = {};
        // The body is the 16-byte file key and its 16-byte tag, opened under the zero nonce.
        EXPECT_TRUE(aead_unseal(aead, zero_nonce, sealed, 32, file_key)) << i;
        aead_close(aead);
    }
    for (const Pair &p : pairs) {
        // A step of 1000 bytes splits the header and the chunks across reads.
        Opened opened = open_with(file, {p.identity}, 1000);
        EXPECT_EQ(opened.start, AGE_KEY_ERROR) << "the header tells a file for public keys";
        EXPECT_EQ(opened.result, AGE_OK) << said_cause();
        EXPECT_TRUE(opened.plain == plain);
    }
    // Two files never share a share or a body.
    const std::string again = seal_for(recipients, plain);
    EXPECT_NE(header_lines(again)[1], lines[1]);
    EXPECT_NE(header_lines(again)[2], lines[2]);
}

TEST_F(AgePublic, EveryIdentityTriedOnEveryStanza) {
    const Pair a = new_pair(), b = new_pair(), c = new_pair(), stranger = new_pair();
    const std::string file = seal_for({a.recipient, b.recipient}, "both");
    // The matching identity last, and for the stanza last.
    Opened opened = open_with(file, {stranger.identity, c.identity, b.identity});
    EXPECT_EQ(opened.result, AGE_OK) << said_cause();
    EXPECT_EQ(opened.plain, "both");
    forget_cause();
    opened = open_with(file, {stranger.identity, c.identity});
    EXPECT_EQ(opened.result, AGE_KEY_ERROR);
    EXPECT_NE(said_cause().find("file.age: none of the given keys opens this file"),
              std::string::npos);
    EXPECT_TRUE(opened.plain.empty());
    // Nothing of the secrets stays after a failed try.
    feed(file);
    // The header is read again, and one identity that opens nothing is tried.
    ASSERT_EQ(age_open_start(from_memory), AGE_KEY_ERROR);
    ASSERT_EQ(age_open_identities(&stranger.identity, 1), AGE_KEY_ERROR);
    EXPECT_TRUE(all_zero(secrets.shared, sizeof secrets.shared));
    EXPECT_TRUE(all_zero(secrets.wrap_key, sizeof secrets.wrap_key));
    EXPECT_TRUE(all_zero(secrets.file_key, sizeof secrets.file_key));
    // ... and another may be tried then.
    ASSERT_EQ(age_open_identities(&a.identity, 1), AGE_OK);
    EXPECT_TRUE(all_zero(secrets.shared, sizeof secrets.shared));
    EXPECT_TRUE(all_zero(secrets.wrap_key, sizeof secrets.wrap_key));
}

TEST_F(AgePublic, NoRecipientOrTooManyRefused) {
    const unsigned char *bytes;
    int count;
    EXPECT_EQ(age_seal_start_recipients(nullptr, 0, &bytes, &count), AGE_FAILED);
    // One more than AGE_MAX_RECIPIENTS copies of the fixtures' recipient.
    std::vector<AgeRecipient> many(AGE_MAX_RECIPIENTS + 1, recipient_of(RECIPIENT));
    EXPECT_EQ(age_seal_start_recipients(many.data(), static_cast<int>(many.size()), &bytes, &count),
              AGE_FAILED);
    // The most there may be fit the header, and open.
    many.pop_back();
    // At the limit, the copies left still let the fixtures' identity open the file.
    many.back() = new_pair().recipient;
    const std::string file = seal_for(many, "many");
    // The payload is 4 bytes, so almost all of the size is the header.
    EXPECT_GT(file.size(), 50000u);
    AgeIdentity fixture_identity = identity_of(IDENTITY);
    EXPECT_EQ(open_with(file, {fixture_identity}).plain, "many");
    // A public key of small order (the point 1) gives no shared secret.
    AgeRecipient low{};
    low.key[0] = 1;
    forget_cause();
    EXPECT_EQ(age_seal_start_recipients(&low, 1, &bytes, &count), AGE_FAILED);
    EXPECT_NE(said_cause().find("small order"), std::string::npos);
}

// Files made by age 1.1.1 and by the independent script.
TEST_F(AgePublic, OpensTheFixtures) {
    const AgeIdentity identity = identity_of(IDENTITY);
    struct Case {
        const char *name;
        AgeResult result;
        const char *plain_or_cause;
    } cases[] = {
        {"age_x25519_by_age.age", AGE_OK, "Sealed by age for an SSH key and an age key.\n"},
        {"age_x25519.age", AGE_OK, "Sealed for a public key.\n"},
        {"age_x25519_several.age", AGE_OK, "Sealed for a public key.\n"},
        {"age_x25519_not_ours.age", AGE_KEY_ERROR, "none of the given keys opens this file"},
        {"age_x25519_low_order.age", AGE_FILE_ERROR, "point of small order"},
    };
    for (const Case &c : cases) {
        forget_cause();
        const std::string file = fixture(c.name);
        ASSERT_FALSE(file.empty()) << c.name;
        // A step of 97 bytes cuts the header at odd places.
        Opened opened = open_with(file, {identity}, 97);
        // Every fixture here is for public keys, so the start asks for identities.
        EXPECT_EQ(opened.start, AGE_KEY_ERROR) << c.name;
        EXPECT_EQ(opened.result, c.result) << c.name;
        if (c.result == AGE_OK)
            EXPECT_EQ(opened.plain, c.plain_or_cause) << c.name;
        else
            EXPECT_NE(said_cause().find(c.plain_or_cause), std::string::npos) << c.name;
    }
}

TEST_F(AgePublic, KeysOfTheOtherKindRefused) {
    const AgeIdentity identity = identity_of(IDENTITY);
    // A passphrase's file (made by age) with an identity.
    feed(fixture("age_two_chunks.age"));
    // A passphrase file starts with AGE_OK and waits for its passphrase.
    ASSERT_EQ(age_open_start(from_memory), AGE_OK);
    EXPECT_EQ(age_open_identities(&identity, 1), AGE_KEY_ERROR);
    EXPECT_NE(said_cause().find("made for a passphrase, not a public key"), std::string::npos);
    // A public key's file with a passphrase: told when the header is read.
    forget_cause();
    feed(fixture("age_x25519.age"));
    EXPECT_EQ(age_open_start(from_memory), AGE_KEY_ERROR);
    EXPECT_NE(said_cause().find("made for a public key, not a passphrase"), std::string::npos);
    // No header read: nothing to try.
    age_end();
    forget_cause();
    // After age_end no header is held, so age_open_identities has no file to work on.
    EXPECT_EQ(age_open_identities(&identity, 1), AGE_FILE_ERROR);
}

// The X25519 stanza's form, checked with the header before any key: each
// edit of the fixture's stanza is refused as a broken header.
TEST_F(AgePublic, BrokenX25519StanzaRefusedWithTheHeader) {
    const std::string good = fixture("age_x25519.age");
    // line is where the share starts, and body is where the next line, the body, starts.
    const size_t line = good.find("-> X25519 ") + 10, body = good.find('\n', line) + 1;
    const std::string share = good.substr(line, 43), sealed = good.substr(body, 43);
    auto with = [&](const std::string &new_share, const std::string &new_body) {
        return good.substr(0, line) + new_share + "\n" + new_body + good.substr(body + 43);
    };
    // next gives the following character of the base64 alphabet. In a canonical last character,
    // the low 2 bits are padding and zero, so one more sets a padding bit.
    auto next = [](char c) {
        return c == 'Z' ? 'a' : c == 'z' ? '0' : c == '9' ? '+' : static_cast<char>(c + 1);
    };
    std::string odd_share = share, odd_body = sealed;
    odd_share[42] = next(odd_share[42]);
    odd_body[42] = next(odd_body[42]);
    struct Case {
        const char *what;
        std::string file;
    } cases[] = {
        {"no share", good.substr(0, line - 1) + good.substr(line + 43)},
        {"two arguments after the type", with(share + " x", sealed)},
        {"a share of 31 bytes", with(share.substr(0, 41) + "A", sealed)},
        {"a share of 33 bytes", with(share + "AA", sealed)},
        {"a share not canonical", with(odd_share, sealed)},
        {"a share padded", with(share + "=", sealed)},
        {"a body of 31 bytes", with(share, sealed.substr(0, 41) + "A")},
        {"a body of 33 bytes", with(share, sealed + "A")},
        {"a body not canonical", with(share, odd_body)},
        {"a body of two lines", with(share, std::string(64, 'A') + "\n" + sealed)},
        {"an X25519 stanza beside scrypt", good.substr(0, line - 10) +
                                               "-> scrypt AAAAAAAAAAAAAAAAAAAAAA 10\n" + sealed +
                                               "\n" + good.substr(line - 10)},
    };
    // Each broken form is refused by age_open_start itself, before any identity is asked for.
    for (const Case &c : cases) {
        forget_cause();
        feed(c.file);
        EXPECT_EQ(age_open_start(from_memory), AGE_FILE_ERROR) << c.what;
        EXPECT_NE(said_cause().find("damaged or is not an age file"), std::string::npos) << c.what;
    }
    // A header changed where its grammar still holds: the MAC tells.
    forget_cause();
    std::string other_share = share;
    // The share changes but the grammar still holds, so either unwrapping fails or the MAC does.
    // Either way the result is not AGE_OK.
    other_share[5] = other_share[5] == 'A' ? 'B' : 'A';
    Opened opened = open_with(with(other_share, sealed), {identity_of(IDENTITY)});
    EXPECT_NE(opened.result, AGE_OK);
    std::string mac_changed = good;
    // The offset of 10 lands inside the MAC's base64, past "--- ".
    size_t mac = good.find("--- ") + 10;
    mac_changed[mac] = mac_changed[mac] == 'A' ? 'B' : 'A';
    forget_cause();
    opened = open_with(mac_changed, {identity_of(IDENTITY)});
    EXPECT_EQ(opened.result, AGE_FILE_ERROR);
    EXPECT_NE(said_cause().find("header was changed"), std::string::npos);
}

// A header for public keys is kept whole for its MAC: up to 64 KiB.
TEST_F(AgePublic, HeaderBeyondItsRoomRefused) {
    const std::string good = fixture("age_x25519.age");
    const size_t stanza = good.find("-> X25519");
    std::string unknown;
    // Unknown stanzas of about 1010 bytes each are added until they pass 70000 bytes, then placed
    // before the X25519 stanza. This takes the header past its 64 KiB.
    while (unknown.size() < 70000)
        unknown += "-> other " + std::string(1000, 'x') + "\n\n";
    feed(good.substr(0, stanza) + unknown + good.substr(stanza));
    EXPECT_EQ(age_open_start(from_memory), AGE_FILE_ERROR);
    EXPECT_NE(said_cause().find("longer than this program reads"), std::string::npos);
}

// The armor as written: the BEGIN line, base64 with padding in lines of
// 64, the END line with its LF; the reader takes it back.
TEST_F(AgePublic, ArmorWritten) {
    const Pair pair = new_pair();
    for (size_t size : {0, 1, 2, 47, 65536, 70000}) {
        const std::string plain = pattern(size);
        const std::string file = seal_for({pair.recipient}, plain);
        const char *text;
        int length;
        age_armor_start(&text, &length);
        std::string armored(text, length);
        // In steps of every size, as the seal's steps come.
        for (size_t at = 0, step = 1; at < file.size(); at += step, step = step * 3 + 1) {
            size_t part = std::min(step, file.size() - at);
            ASSERT_TRUE(age_armor_next(reinterpret_cast<const unsigned char *>(file.data()) + at,
                                       static_cast<int>(part), &text, &length));
            armored.append(text, length);
        }
        age_armor_end(&text, &length);
        armored.append(text, length);
        // The armor built in steps must equal armor(file), the whole file armored at once.
        EXPECT_EQ(armored, armor(file)) << size;
        Opened opened = open_with(armored, {pair.identity}, 333);
        EXPECT_EQ(opened.result, AGE_OK) << size << said_cause();
        EXPECT_TRUE(opened.plain == plain) << size;
    }
    const char *text;
    int length;
    // One byte more than AGE_ARMOR_BLOCK in a single step is refused.
    std::vector<unsigned char> big(AGE_ARMOR_BLOCK + 1);
    EXPECT_FALSE(age_armor_next(big.data(), static_cast<int>(big.size()), &text, &length));
}

} // namespace
