// The strong format's module: its building blocks against published values,
// the header reader's refusals, the payload's edges and damage, and files
// made by the age program (fixtures, so that the Windows build reads them
// too).
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "age/age.h"
#include "age/base64.h"
#include "age/crypto.h"
#include "age_by_hand.h"
#include "age_memory.h"
#include "name_of.h"
#include "report/cause.h"

// Each vector is checked both ways: encoding gives the text without padding, and decoding that
// text with padding not required gives the bytes back; 16-byte buffers hold the longest, six bytes
// and eight characters.
TEST(AgeBase64, PublishedVectorsBothWays) {
    // RFC 4648, section 10, without the padding.
    const char *vectors[][2] = {
        {"", ""},           {"f", "Zg"},          {"fo", "Zm8"},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg"}, {"fooba", "Zm9vYmE"}, {"foobar", "Zm9vYmFy"}};
    for (auto &v : vectors) {
        char text[16];
        int length = base64_encode(reinterpret_cast<const unsigned char *>(v[0]),
                                   static_cast<int>(strlen(v[0])), text);
        EXPECT_EQ(std::string(text, length), v[1]);
        unsigned char bytes[16];
        int count = base64_decode(v[1], static_cast<int>(strlen(v[1])), false, bytes);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(bytes), count), v[0]);
    }
}

// Only the canonical encoding is decoded: the unused low bits of the last character must be zero
// ("Zh" is refused where "Zg" reads), padding must be present exactly when padded is true, and a
// lone character, a line end or a character outside the alphabet is refused.
TEST(AgeBase64, OnlyTheCanonicalFormIsRead) {
    unsigned char bytes[16];
    struct Case {
        const char *text;
        bool padded;
        int count; // -1: refused
    } cases[] = {{"Zg", false, 1},      {"Zh", false, -1},  {"Zm9=", false, -1},
                 {"Zg==", false, -1},   {"Zg==", true, 1},  {"Zh==", true, -1},
                 {"Zm8=", true, 2},     {"Zm9=", true, -1}, {"Zg", true, -1},
                 {"Z===", true, -1},    {"Zg=A", true, -1}, {"Z", false, -1},
                 {"Zm9v\n", false, -1}, {"Zm-v", false, -1}};
    for (auto &c : cases)
        EXPECT_EQ(base64_decode(c.text, static_cast<int>(strlen(c.text)), c.padded, bytes), c.count)
            << c.text;
}

// RFC 5869, appendix A: test case 1 and test case 3 (no salt, no info), the
// first 32 bytes of each OKM.
TEST(AgeHkdf, PublishedTestCases) {
    // The input key is 22 bytes of 0x0b and the salt the bytes 0 to 12; key takes the first 32
    // bytes of output.
    unsigned char ikm[22], salt[13], key[32];
    memset(ikm, 0x0b, sizeof ikm);
    for (int i = 0; i < 13; i++)
        salt[i] = static_cast<unsigned char>(i);
    const char info[] = "\xf0\xf1\xf2\xf3\xf4\xf5\xf6\xf7\xf8\xf9";
    // The test stops here if crypto_ready reports false, before any derivation.
    ASSERT_TRUE(crypto_ready());
    ASSERT_TRUE(hkdf_sha256(ikm, sizeof ikm, salt, sizeof salt, info, key));
    EXPECT_EQ(hex(key, 32), "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf");
    // The second case passes no salt (nullptr, length 0) and an empty info.
    ASSERT_TRUE(hkdf_sha256(ikm, sizeof ikm, nullptr, 0, "", key));
    EXPECT_EQ(hex(key, 32), "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d");
}

// Gives these tests the shared fixture's setup and teardown under their own suite name.
class Age : public AgeModule {};

// The module's own file; the passphrase as given.
static const int QUICK = 10; // a small work factor, which the reader accepts
// age_seal_start takes no reader, so feed may come after it; each age_seal_next then pulls
// plaintext through from_memory, step bytes at most per read, until a step gives no bytes. Any
// failing step fails the test, and the module is ended either way.
static std::string seal(const std::string &plain, const std::string &pass, int work = QUICK,
                        int step = 1 << 30) {
    const unsigned char *bytes;
    int count;
    std::string file;
    AgeResult result = age_seal_start(reinterpret_cast<const unsigned char *>(pass.data()),
                                      pass.size(), work, &bytes, &count);
    feed(plain, step);
    while (result == AGE_OK && count > 0) {
        file.append(reinterpret_cast<const char *>(bytes), count);
        result = age_seal_next(from_memory, &bytes, &count);
    }
    EXPECT_EQ(result, AGE_OK);
    age_end();
    return file;
}

// result is the first failing step's, or the last step's; plain holds what was handed out up to
// then.
struct Opened {
    AgeResult result;
    std::string plain; // what was handed out, verified
};
// The key is tried only after the header is read; when either fails the module is ended here,
// while read_chunks ends it itself.
static Opened open(const std::string &file, const std::string &pass, int step = 1 << 30) {
    Opened opened{AGE_OK, ""};
    feed(file, step);
    opened.result = age_open_start(from_memory);
    if (opened.result == AGE_OK)
        opened.result =
            age_open_key(reinterpret_cast<const unsigned char *>(pass.data()), pass.size());
    if (opened.result == AGE_OK)
        opened.result = read_chunks(&opened.plain);
    else
        age_end();
    return opened;
}

// Byte i is (i * 31 + 7) mod 256, e.g. 7, 38, 69 for i = 0, 1, 2; since 31 is odd the sequence
// repeats only every 256 bytes.
static std::string pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; i++)
        bytes[i] = static_cast<char>((i * 31 + 7) & 0xFF);
    return bytes;
}

static const std::string FIXTURE_PASS = "fixture passphrase \xC3\xA9t\xC3\xA9";

TEST_F(Age, OpensWhatTheAgeProgramMade) {
    // Read 4093 bytes at a time, so reads do not line up with chunk boundaries; 70000 bytes fill
    // one 65536-byte chunk and part of a second.
    Opened opened = open(fixture("age_two_chunks.age"), FIXTURE_PASS, 4093);
    EXPECT_EQ(opened.result, AGE_OK) << cause();
    EXPECT_TRUE(opened.plain == pattern(70000));
    opened = open(fixture("age_armored.age"), FIXTURE_PASS);
    EXPECT_EQ(opened.result, AGE_OK) << cause();
    EXPECT_EQ(opened.plain, "Files that stay secret.\nFiles that stay secret.\n"
                            "Files that stay secret.\n");
    // age's armor with the LF after its end line removed, which age reads.
    opened = open(fixture("age_armored_cut.age"), FIXTURE_PASS);
    EXPECT_EQ(opened.result, AGE_OK) << cause();
    EXPECT_EQ(opened.plain, "The armor's last line without its line end.\n");
}

TEST_F(Age, TellsAnAgeFileByItsBeginning) {
    for (const char *name : {"age_two_chunks.age", "age_armored.age", "age_armored_cut.age"}) {
        std::string file = fixture(name);
        EXPECT_TRUE(age_beginning(reinterpret_cast<const unsigned char *>(file.data()), 64));
    }
    // Another version begins as one, to be refused as such; a beginning is
    // told from its exact length on.
    std::string other = "age-encryption.org/v2\n-> scrypt";
    // The v2 line counts as a beginning; its version is refused later, by age_open_start.
    EXPECT_TRUE(age_beginning(reinterpret_cast<const unsigned char *>(other.data()), 30));
    const std::string exact[] = {"age-encryption.org/", "-----BEGIN AGE ENCRYPTED FILE-----"};
    for (const std::string &text : exact) {
        auto bytes = reinterpret_cast<const unsigned char *>(text.data());
        EXPECT_TRUE(age_beginning(bytes, static_cast<int>(text.size()))) << text;
        // One byte short of either prefix is not yet enough to tell.
        EXPECT_FALSE(age_beginning(bytes, static_cast<int>(text.size()) - 1)) << text;
    }
    // The 19th character differs from the prefix, so even at its full length this is refused.
    EXPECT_FALSE(age_beginning(reinterpret_cast<const unsigned char *>("age-encryption.org-"), 19));
}

// The fixture's header, line by line, and what follows it.
struct Header {
    // rest keeps the bytes after the MAC line; join puts back each LF the split removed and leaves
    // the stanza and body lines out when stanza is empty.
    std::string version, stanza, body, mac, rest;
    std::string join() const {
        std::string recipient = stanza.empty() ? "" : stanza + "\n" + body + "\n";
        return version + "\n" + recipient + mac + "\n" + rest;
    }
};
static Header fixture_header() {
    std::string file = fixture("age_two_chunks.age");
    Header h;
    std::string *lines[] = {&h.version, &h.stanza, &h.body, &h.mac};
    size_t at = 0;
    // Each line is cut at its LF, and at moves past that LF to the next line.
    for (std::string *line : lines) {
        size_t end = file.find('\n', at);
        *line = file.substr(at, end - at);
        at = end + 1;
    }
    // Only 100 bytes after the MAC line are kept, so a joined header never holds the whole
    // payload.
    h.rest = file.substr(at, 100);
    return h;
}

static const std::string X25519 = "-> X25519 VmX5Q7vAX6sPXiKFcAKTYBrAF1DPYiM6bFqQVmnNBlw\n"
                                  "ce3mKOsvw8LVQ5WfO1frd4vGmSoDUNBOTU6VDG0qTGQ";

// The scrypt stanza swapped for a public key's: what breaks in it is told
// apart from a file for a public key.
static void set_public_key(Header &h) {
    // The first line of X25519 becomes the stanza line and the second its body.
    h.stanza = X25519.substr(0, X25519.find('\n'));
    h.body = X25519.substr(X25519.find('\n') + 1);
}

struct Refusal {
    const char *what;
    std::function<void(Header &)> edit;
    // Most refusals are file errors whose cause contains "damaged or is not"; an entry states a
    // result or text only where it differs.
    AgeResult result = AGE_FILE_ERROR;
    const char *says = "damaged or is not";
};

static void set_logn(Header &h, const std::string &logn) {
    // Everything after the stanza's last space, the work factor, is replaced; e.g. "-> scrypt
    // <salt> <n>" with "1" becomes "-> scrypt <salt> 1".
    h.stanza = h.stanza.substr(0, h.stanza.rfind(' ') + 1) + logn;
}
static std::string salt_of(const Header &h) {
    // The salt starts after the 10 characters of "-> scrypt " and is 22 characters long, which is
    // 16 bytes unpadded.
    return h.stanza.substr(10, 22);
}
static void set_salt(Header &h, const std::string &salt) {
    // substr(32) keeps the space and work factor that follow the 22-character salt, whatever the
    // new salt's length.
    h.stanza = "-> scrypt " + salt + h.stanza.substr(32);
}
// The character whose value is one more: a non-canonical last character.
static char next_char(char c) {
    // Steps to the next character in base64's alphabet order, crossing from Z to a, z to 0 and 9
    // to +; on a canonical last character this sets a low bit that must be zero.
    return c == 'Z' ? 'a' : c == 'z' ? '0' : c == '9' ? '+' : static_cast<char>(c + 1);
}

// Each entry edits a copy of the fixture's header in one way. Stanza positions count from its
// start, so 9 is the space after "scrypt" and 12 lies in the salt. A body of 43 characters holds
// 32 bytes, so 41 characters plus "A" give 31 bytes and one added gives 44 characters, 33 bytes;
// in the MAC line, index 46 is the last of its 43 characters after "--- ".
static const Refusal REFUSALS[] = {
    {"another version", [](Header &h) { h.version = "age-encryption.org/v2"; }, AGE_FILE_ERROR,
     "of another version of the age format"},
    {"CR LF after the version", [](Header &h) { h.version += "\r"; }, AGE_FILE_ERROR,
     "damaged: its lines end in CR LF"},
    {"CR LF after the stanza", [](Header &h) { h.stanza += "\r"; }, AGE_FILE_ERROR,
     "damaged: its lines end in CR LF"},
    {"a tab between arguments", [](Header &h) { h.stanza[9] = '\t'; }},
    {"a byte outside ASCII", [](Header &h) { h.stanza[12] = '\xC3'; }},
    {"a stanza without its arrow's space", [](Header &h) { h.stanza.erase(2, 1); }},
    {"a line neither stanza nor MAC", [](Header &h) { h.stanza = "scrypt" + h.stanza.substr(9); }},
    {"two spaces between arguments", [](Header &h) { h.stanza.insert(9, " "); }},
    {"a space after the last argument", [](Header &h) { h.stanza += " "; }},
    {"a stanza without arguments", [](Header &h) { h.stanza = "-> "; }},
    {"scrypt without its work factor", [](Header &h) { h.stanza = h.stanza.substr(0, 32); }},
    {"scrypt with a fourth argument", [](Header &h) { h.stanza += " 1"; }},
    {"a salt not canonical",
     [](Header &h) {
         std::string salt = salt_of(h);
         // Index 21 is the salt's last character.
         salt[21] = next_char(salt[21]);
         set_salt(h, salt);
     }},
    {"a salt of 15 bytes", [](Header &h) { set_salt(h, salt_of(h).substr(0, 20)); }},
    {"a salt of 17 bytes", [](Header &h) { set_salt(h, salt_of(h) + "AA"); }},
    {"a salt with padding", [](Header &h) { set_salt(h, salt_of(h) + "=="); }},
    {"a work factor with a sign", [](Header &h) { set_logn(h, "+18"); }},
    {"a work factor with a leading zero", [](Header &h) { set_logn(h, "018"); }},
    {"a work factor of 0", [](Header &h) { set_logn(h, "0"); }},
    {"a work factor with a letter", [](Header &h) { set_logn(h, "1a"); }},
    {"a work factor of 23", [](Header &h) { set_logn(h, "23"); }},
    {"a work factor of 100", [](Header &h) { set_logn(h, "100"); }},
    {"a work factor beyond any integer", [](Header &h) { set_logn(h, "99999999999999999999"); }},
    {"a body of 31 bytes", [](Header &h) { h.body = h.body.substr(0, 41) + "A"; }},
    {"a body of 33 bytes", [](Header &h) { h.body += "A"; }},
    {"a body not canonical", [](Header &h) { h.body[42] = next_char(h.body[42]); }},
    {"no body line", [](Header &h) { h.body = h.mac.substr(0, 3) + "x"; }},
    {"a second short body line", [](Header &h) { h.body += "\n"; }},
    {"a body line of 64 characters last", [](Header &h) { h.body = std::string(64, 'A'); }},
    {"a body line longer than 64", [](Header &h) { h.body = std::string(68, 'A'); }},
    {"the MAC line without the MAC", [](Header &h) { h.mac = "---"; }},
    {"the MAC cut", [](Header &h) { h.mac.pop_back(); }},
    {"the MAC a character longer", [](Header &h) { h.mac += "A"; }},
    {"two spaces before the MAC", [](Header &h) { h.mac.insert(3, " "); }},
    {"another character for the space before the MAC", [](Header &h) { h.mac[3] = 'x'; }},
    {"the MAC not canonical", [](Header &h) { h.mac[46] = next_char(h.mac[46]); }},
    {"the MAC with padding", [](Header &h) { h.mac += "="; }},
    {"no stanza", [](Header &h) { h.stanza = ""; }},
    {"two scrypt stanzas", [](Header &h) { h.body += "\n" + h.stanza + "\n" + h.body; }},
    {"scrypt beside another stanza", [](Header &h) { h.body += "\n" + X25519; }},
    {"a public key's stanza with a body of one character",
     [](Header &h) {
         set_public_key(h);
         // A one-character body is reported as a damaged file, not as a file for a public key.
         h.body = "A";
     }},
    {"DEL in a public key's stanza",
     [](Header &h) {
         set_public_key(h);
         // DEL at index 12 puts a byte outside printable ASCII in the stanza line, again a file
         // error rather than the public-key refusal.
         h.stanza.insert(12, "\x7F");
     }},
    {"a public key's stanza only", set_public_key, AGE_KEY_ERROR, "public key"},
};

// age_open_start alone must refuse each edited header, so no key is ever given. The unchanged
// header is read first, so each refusal can only come from its edit.
TEST_F(Age, HeaderRefusedBeforeAnyKeyIsDerived) {
    Header good = fixture_header();
    feed(good.join());
    ASSERT_EQ(age_open_start(from_memory), AGE_OK) << "the unchanged header is read";
    for (const Refusal &r : REFUSALS) {
        Header h = good;
        r.edit(h);
        // Cleared for each case so that cause() shows only this case's text.
        forget_cause();
        feed(h.join());
        EXPECT_EQ(age_open_start(from_memory), r.result) << r.what;
        std::string said = cause();
        EXPECT_NE(said.find(r.says), std::string::npos) << r.what << ": " << said;
    }
}

TEST_F(Age, HeaderCutOrNoAgeFileRefused) {
    std::string good = fixture_header().join();
    // The cut lengths are: nothing, within the version line, 22 (just past "age-encryption.org/v1"
    // and its LF), within the recipient lines, and 10 characters after the start of "---" in the
    // MAC line. Each must be reported as cut short.
    for (size_t length : {size_t(0), size_t(10), size_t(22), size_t(60), good.find("---") + 10}) {
        forget_cause();
        feed(good.substr(0, length));
        EXPECT_EQ(age_open_start(from_memory), AGE_FILE_ERROR) << length;
        EXPECT_NE(cause().find("file.age: the file is damaged: it was cut short"),
                  std::string::npos)
            << length << ": " << cause();
    }
    forget_cause();
    // 1000 bytes of pattern do not begin like a header, so the cause says this is not an age file
    // rather than cut short.
    feed(pattern(1000));
    EXPECT_EQ(age_open_start(from_memory), AGE_FILE_ERROR);
    EXPECT_NE(cause().find("file.age: the file is damaged or is not an age file"),
              std::string::npos);
}

// The reader takes any work factor from 1 to 22 and no other; 22 is read
// here without deriving the key, which would take 4 GiB.
TEST_F(Age, WorkFactorLimits) {
    // age_open_start reads the work factor but derives nothing, so 22 can be accepted here
    // cheaply; 23 must be refused.
    for (auto logn : {std::make_pair("1", AGE_OK), std::make_pair("22", AGE_OK),
                      std::make_pair("23", AGE_FILE_ERROR)}) {
        Header h = fixture_header();
        set_logn(h, logn.first);
        feed(h.join());
        forget_cause();
        EXPECT_EQ(age_open_start(from_memory), logn.second) << logn.first;
    }
    // The cause checked is the last case's, the refused 23.
    EXPECT_NE(cause().find("work factor above 2^22"), std::string::npos);
}

TEST_F(Age, RoundTripsAtTheChunkEdges) {
    for (size_t size : {0, 1, 65535, 65536, 65537, 131072}) {
        std::string plain = pattern(size);
        std::string file = seal(plain, "edge");
        // The header, the nonce, then each chunk with its tag: one empty
        // chunk for nothing, a full last chunk for a multiple of 64 KiB.
        size_t chunks = size == 0 ? 1 : (size + 65535) / 65536;
        // From "\n---", 4 characters reach the space, 45 more cover the space, the 43-character
        // MAC and its LF, and 16 the nonce, which puts this at the payload's first byte.
        size_t header = file.find("\n---") + 4 + 45 + 16;
        // Each chunk adds a 16-byte tag; e.g. 65537 bytes give header + 65537 + 32.
        EXPECT_EQ(file.size(), header + size + 16 * chunks) << size;
        // Read a few bytes at a time, and all at once.
        for (int step : {977, 1 << 30}) {
            Opened opened = open(file, "edge", step);
            EXPECT_EQ(opened.result, AGE_OK) << size << cause();
            EXPECT_TRUE(opened.plain == plain) << size;
        }
    }
    std::string plain = pattern(200000);
    // seal reads its plaintext 1000 bytes at a time, so each 64 KiB chunk is gathered over many
    // reads.
    EXPECT_TRUE(open(seal(plain, "step", QUICK, 1000), "step").plain == plain)
        << "a source that gives a little at a time";
}

TEST_F(Age, EachFileHasItsOwnKeySaltAndNonce) {
    std::string a = seal("same", "same"), b = seal("same", "same");
    ASSERT_EQ(a.size(), b.size());
    // salt points past "scrypt ", mac past "\n--- " to the MAC's first character, and nonce 44
    // further, past the 43 MAC characters and the LF.
    size_t salt = a.find("scrypt ") + 7, mac = a.find("\n---") + 5, nonce = mac + 44;
    // Two files sealed from the same plaintext with the same passphrase differ in salt, MAC, nonce
    // and payload.
    EXPECT_NE(a.substr(salt, 22), b.substr(salt, 22));
    EXPECT_NE(a.substr(mac, 43), b.substr(mac, 43));
    EXPECT_NE(a.substr(nonce, 16), b.substr(nonce, 16));
    EXPECT_NE(a.substr(nonce + 16), b.substr(nonce + 16));
    // What they share: the version line, the stanza's start and the work factor QUICK written as "
    // 10".
    EXPECT_EQ(a.substr(0, salt), "age-encryption.org/v1\n-> scrypt ");
    EXPECT_EQ(a.substr(salt + 22, 4), " 10\n");
}

// Sixteen files from one process, the file key read from each by hand:
// every byte of the file key and of the payload nonce varies among them (a
// random byte the same in all sixteen has a chance of 2^-120).
TEST_F(Age, EveryByteOfTheFileKeyAndNonceIsRandom) {
    std::vector<std::string> keys, nonces;
    for (int i = 0; i < 16; i++) {
        const std::string file = seal("same", "same");
        keys.push_back(file_key_by_hand(file, "same"));
        ASSERT_EQ(keys.back().size(), 16u) << "the file key opens by hand, and the MAC holds";
        // The nonce begins 49 characters past "\n---": 4 to the space, then 45 for the space, the
        // MAC and its LF.
        nonces.push_back(file.substr(file.find("\n---") + 49, 16));
    }
    for (auto part : {std::make_pair("file key", &keys), std::make_pair("nonce", &nonces)})
        for (size_t at = 0; at < 16; at++) {
            // For each position, same counts the files whose byte there equals the first file's;
            // 16 would mean all of them agree.
            size_t same = 0;
            for (const std::string &bytes : *part.second)
                same += bytes[at] == part.second->front()[at];
            EXPECT_LT(same, 16u) << "byte " << at << " of the " << part.first;
        }
}

TEST_F(Age, WrongPassphraseIsAKeyErrorAndAnotherMayBeTried) {
    std::string file = seal("secret", "right");
    feed(file);
    // After a wrong passphrase the header read stays in place, so the right one is tried without
    // calling age_open_start again.
    ASSERT_EQ(age_open_start(from_memory), AGE_OK);
    EXPECT_EQ(age_open_key(reinterpret_cast<const unsigned char *>("wrong"), 5), AGE_KEY_ERROR);
    EXPECT_NE(cause().find("file.age: the key does not open this file"), std::string::npos);
    forget_cause();
    EXPECT_EQ(age_open_key(reinterpret_cast<const unsigned char *>("right"), 5), AGE_OK);
    const unsigned char *bytes;
    int count;
    ASSERT_EQ(age_open_next(&bytes, &count), AGE_OK);
    // The module is left open here; TearDown ends it.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(bytes), count), "secret");
}

// Damage anywhere is a file error; no byte of a chunk that does not verify
// is handed out, while the chunks before it are.
TEST_F(Age, ChangedCutOrExtendedFileRefused) {
    // 65536 + 100 bytes seal as one full chunk and a last chunk of 100 bytes.
    const std::string plain = pattern(65536 + 100);
    const std::string file = seal(plain, "damage");
    // payload is the first chunk's first byte, after the 16-byte nonce; second is where the second
    // chunk begins, after 65536 bytes and a 16-byte tag.
    const size_t payload = file.find("\n---") + 4 + 45 + 16;
    const size_t second = payload + 65536 + 16;
    auto flipped = [&](size_t at) {
        std::string f = file;
        f[at] ^= 0x01;
        return f;
    };
    // A character inside the MAC swapped for another of base64's: a flipped
    // bit could make it no base64 at all, which is another refusal.
    auto mac_changed = [&](size_t at) {
        std::string f = file;
        f[at] = f[at] == 'A' ? 'B' : 'A';
        return f;
    };
    struct Case {
        const char *what;
        std::string file;
        // 65536 where bytes follow the first chunk's tag and that chunk is intact, 0 otherwise;
        // even a cut just after that tag hands out nothing.
        size_t handed_out;
        const char *cause;
    } cases[] = {
        {"the MAC changed", mac_changed(file.find("\n---") + 10), 0, "header was changed"},
        {"the nonce changed", flipped(payload - 3), 0, "content was changed"},
        {"the first chunk changed", flipped(payload + 5), 0, "content was changed"},
        {"the first chunk's tag changed", flipped(second - 1), 0, "content was changed"},
        {"the last chunk changed", flipped(second + 7), 65536, "content was changed"},
        {"the last byte cut", file.substr(0, file.size() - 1), 65536, "content was changed"},
        {"cut after the first chunk", file.substr(0, second), 0, "cut short"},
        {"cut within the nonce", file.substr(0, payload - 4), 0, "cut short"},
        {"cut within the last tag", file.substr(0, second + 10), 65536, "cut short"},
        {"a byte added", file + "x", 65536, "content was changed"},
        {"the file twice", file + file, 65536, "content was changed"},
        {"an empty last chunk after a full one",
         age_by_hand("damage", "sixteen byte key", std::string(16, 'n'),
                     {{plain.substr(0, 65536), false}, {"", true}}),
         65536, "ends with an empty part"},
    };
    // Each case is opened with the right passphrase; plain is compared to a prefix of exactly
    // handed_out bytes, so nothing more may have come out.
    for (const Case &c : cases) {
        forget_cause();
        Opened opened = open(c.file, "damage");
        EXPECT_EQ(opened.result, AGE_FILE_ERROR) << c.what;
        EXPECT_TRUE(opened.plain == plain.substr(0, c.handed_out)) << c.what;
        std::string said = cause();
        EXPECT_NE(said.find(c.cause), std::string::npos) << c.what << ": " << said;
    }
}

// A binary file is read a whole sealed chunk and the byte past it at a time,
// where the source gives that much: after the first read (the header and the
// start of the payload), one read per chunk, and the one that finds the end.
TEST_F(Age, ReadsAWholeSealedChunkPerRead) {
    const int chunks = 5;
    const std::string plain = pattern(65536 * (chunks - 1) + 100);
    const std::string file = seal(plain, "reads");
    Opened opened = open(file, "reads");
    ASSERT_EQ(opened.result, AGE_OK) << cause();
    EXPECT_TRUE(opened.plain == plain);
    // Five chunks, four full and one of 100 bytes, so 1 + 5 + 1 = 7 reads.
    EXPECT_EQ(source_reads, chunks + 2);
}

// A sealed file of exactly 64 KiB: bytes after its last chunk.
TEST_F(Age, BytesAfterAFullLastChunkRefused) {
    std::string file = seal(pattern(65536), "full");
    // 17 bytes, one more than a tag, follow a last chunk that is full; not even that chunk is
    // handed out.
    Opened opened = open(file + std::string(17, 'x'), "full");
    EXPECT_EQ(opened.result, AGE_FILE_ERROR);
    EXPECT_TRUE(opened.plain.empty());
    EXPECT_NE(cause().find("bytes follow its end"), std::string::npos);
}

TEST_F(Age, ArmorReadStrictly) {
    const std::string plain = pattern(70001);
    const std::string file = seal(plain, "armor");
    // age's form: lines of 64 characters, each ended by LF.
    const std::string good = armor(file);
    std::string unpadded = good;
    // The first '=' lies in the last base64 line; next_char on the character before it sets a bit
    // that the padding marks as unused.
    size_t pad = unpadded.find('=');
    ASSERT_NE(pad, std::string::npos) << "the file's length leaves padding to spoil";
    unpadded[pad - 1] = next_char(unpadded[pad - 1]);
    std::string short_line = good;
    short_line.erase(good.find('\n', 40) - 1, 1);
    // A full line of 47 bytes, padded, then the rest of the file.
    const std::string first = armor(file.substr(0, 47)), rest = armor(file.substr(47));
    const std::string padded_within =
        first.substr(0, first.find("-----END")) + rest.substr(rest.find('\n') + 1);
    const std::string crlf = armor(file, "\r\n");
    const std::string lines = good.substr(0, good.find("-----END")); // through the last LF
    struct Case {
        const char *what;
        std::string text;
        AgeResult result;
    } cases[] = {
        {"LF", good, AGE_OK},
        {"CR LF", crlf, AGE_OK},
        // Only the end line may end the file without its line end, as age reads it.
        {"no LF after the end line", good.substr(0, good.size() - 1), AGE_OK},
        {"CR LF, no LF after the end line", crlf.substr(0, crlf.size() - 1), AGE_OK},
        {"the end line cut short", good.substr(0, good.size() - 2), AGE_FILE_ERROR},
        {"a last line of base64 without its LF, no end line", lines.substr(0, lines.size() - 1),
         AGE_FILE_ERROR},
        {"the begin line alone without its LF", good.substr(0, 34), AGE_FILE_ERROR},
        {"white space around", " \n\t" + good + "\n  \r\n", AGE_OK},
        {"text before", "x\n" + good, AGE_FILE_ERROR},
        {"text after", good + "x", AGE_FILE_ERROR},
        {"no end line", lines, AGE_FILE_ERROR},
        {"lines of 60", armor(file, "\n", 60), AGE_FILE_ERROR},
        {"lines of 76", armor(file, "\n", 76), AGE_FILE_ERROR},
        {"a short line within", short_line, AGE_FILE_ERROR},
        {"a padded line within", padded_within, AGE_FILE_ERROR},
        {"a header line", good.substr(0, 35) + "Comment: x\n\n" + good.substr(35), AGE_FILE_ERROR},
        {"padding not canonical", unpadded, AGE_FILE_ERROR},
        {"another label", "-----BEGIN AGE FILE-----" + good.substr(34), AGE_FILE_ERROR},
    };
    for (const Case &c : cases) {
        forget_cause();
        // Read 613 bytes at a time, so the armor's lines cross read boundaries.
        Opened opened = open(c.text, "armor", 613);
        EXPECT_EQ(opened.result, c.result) << c.what << cause();
        // Chunks before the damage may have been handed out, verified.
        if (c.result == AGE_OK)
            EXPECT_TRUE(opened.plain == plain) << c.what;
        else
            EXPECT_TRUE(plain.compare(0, opened.plain.size(), opened.plain) == 0) << c.what;
    }
}
