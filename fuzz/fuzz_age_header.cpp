// The strong format's reader: the input is a whole file anyone may hand the
// user, binary or armored. A header the reader takes has the one form a
// writer gives it (version line, one scrypt stanza with a work factor from 1
// to 2^22, its 32-byte body, the MAC line) and is rebuilt byte for byte from
// what the reader kept; a file with no scrypt stanza is the key error, and
// then the fixtures' identity (tests/fixtures/age_x25519_identity.txt) is
// tried on its X25519 stanzas: a file that opens has its header kept byte
// for byte, and its payload is read as a passphrase file's is. No key
// is derived while the header is read, and none for a work factor above the
// fuzzer's cheap limit. Within that limit two passphrases are tried: a wrong
// one never opens the file, and "fuzz" (the seeds tools/test.sh writes are
// made with it) may; a file that opens whole has chunks of the format's sizes
// and not a byte more than they take. A source that does not fail never
// yields AGE_FAILED.
#include <cstdint>
#include <cstring>
#include <string>

#include "age/age.h"
#include "age/state.h"
#include "fuzz_support.h"
#include "report/cause.h"

// Work factors the fuzzer derives keys at: 2^4 takes microseconds.
constexpr int CHEAP_WORK_FACTOR = 4;

// Every key derivation passes here (the harness is linked with
// --wrap for it): none while a header is read, none above the cheap limit.
static bool reading_header;
static int derivations;
bool real_derive_scrypt(const unsigned char *, size_t, const unsigned char *, size_t, int,
                        unsigned char *) asm("__real__Z13derive_scryptPKhmS0_miPh");
bool wrapped_derive_scrypt(const unsigned char *pass, size_t pass_len, const unsigned char *salt,
                           size_t salt_len, int work_factor,
                           unsigned char *key) asm("__wrap__Z13derive_scryptPKhmS0_miPh");
bool wrapped_derive_scrypt(const unsigned char *pass, size_t pass_len, const unsigned char *salt,
                           size_t salt_len, int work_factor, unsigned char *key) {
    FUZZ_CHECK(!reading_header);
    FUZZ_CHECK(work_factor >= 1 && work_factor <= CHEAP_WORK_FACTOR);
    derivations++;
    return real_derive_scrypt(pass, pass_len, salt, salt_len, work_factor, key);
}

// The input, handed over in pieces of a size the input picks, so that reads
// end anywhere.
static const uint8_t *input;
static size_t input_size, input_at, piece;

static int from_input(unsigned char *bytes, int count) {
    size_t part = input_size - input_at;
    if (part > piece)
        part = piece;
    if (part > static_cast<size_t>(count))
        part = count;
    memcpy(bytes, input + input_at, part);
    input_at += part;
    return static_cast<int>(part);
}

static const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Base64 as a writer gives it, without padding: six bits at a time.
static std::string encode(const unsigned char *bytes, int count) {
    std::string text;
    for (int bit = 0; bit < 8 * count; bit += 6) {
        int value = 0;
        for (int b = bit; b < bit + 6; b++)
            value = value << 1 | (b < 8 * count ? bytes[b / 8] >> (7 - b % 8) & 1 : 0);
        text += ALPHABET[value];
    }
    return text;
}

// The file's bytes: the input, or what the armor's lines decode to,
// leniently, up to a line that is not base64 (the reader is strict; what it
// takes, this decodes alike).
static std::string file_bytes(const std::string &data) {
    if (data.empty() || data[0] == 0 || !strchr(" \t\r\n-", data[0]))
        return data;
    std::string bytes;
    // From the line after the armor's first.
    size_t at = data.find('\n', data.find_first_not_of(" \t\r\n"));
    while (at != std::string::npos) {
        size_t end = data.find('\n', at + 1);
        std::string line = data.substr(at + 1, end == std::string::npos ? end : end - at - 1);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        int bits = 0, value = 0;
        for (char c : line) {
            if (c == '=')
                break;
            const char *p = c == 0 ? nullptr : strchr(ALPHABET, c);
            if (p == nullptr)
                return bytes;
            value = (value << 6 | static_cast<int>(p - ALPHABET)) & 0x3FFF;
            bits += 6;
            if (bits >= 8) {
                bits -= 8;
                bytes += static_cast<char>(value >> bits & 0xFF);
            }
        }
        at = end;
    }
    return bytes;
}

// The header a writer makes of what the reader kept.
static std::string written_header() {
    return "age-encryption.org/v1\n-> scrypt " + encode(header.salt, SALT_SIZE) + " " +
           std::to_string(header.work_factor) + "\n" + encode(header.body, BODY_SIZE) + "\n--- " +
           encode(header.mac, HMAC_SIZE) + "\n";
}

// The work factor as the header's text gives it.
static long text_work_factor(const std::string &bytes) {
    const size_t start = strlen("age-encryption.org/v1\n-> scrypt ") + 22 + 1;
    const size_t end = bytes.find('\n', start);
    FUZZ_CHECK(end != std::string::npos && end > start && end - start <= 2);
    FUZZ_CHECK(bytes[start] != '0');
    return std::stol(bytes.substr(start, end - start));
}

// Whether the header's text, up to its MAC line, has an scrypt stanza.
static bool has_scrypt_stanza(const std::string &bytes) {
    const size_t mac_line = bytes.find("\n---");
    for (size_t at = bytes.find("\n-> scrypt"); at < mac_line;
         at = bytes.find("\n-> scrypt", at + 1))
        if (at + 10 < bytes.size() && (bytes[at + 10] == ' ' || bytes[at + 10] == '\n'))
            return true;
    return false;
}

// Reads the payload to its end: whether it opened whole, and then that it
// takes exactly the bytes after the header.
static void open_payload(const std::string &bytes, size_t header_length) {
    size_t total = 0, chunks = 0;
    int last = -1;
    for (;;) {
        const unsigned char *plain;
        int count = 0;
        const AgeResult result = age_open_next(&plain, &count);
        FUZZ_CHECK(result != AGE_FAILED);
        if (result != AGE_OK)
            return;
        if (count == 0)
            break;
        FUZZ_CHECK(last == -1 || last == PLAIN_CHUNK);
        FUZZ_CHECK(count > 0 && count <= PLAIN_CHUNK);
        last = count;
        total += count;
        chunks++;
    }
    if (chunks == 0)
        chunks = 1; // the empty file's one empty chunk
    FUZZ_CHECK(bytes.size() == header_length + PAYLOAD_NONCE_SIZE + total + AEAD_TAG_SIZE * chunks);
}

// The seeds' identity on a header for public keys: never a failure of the
// library's, and a file it opens has the header the reader kept.
static void open_with_identity(const std::string &bytes) {
    static const char IDENTITY[] =
        "AGE-SECRET-KEY-10ZXCAD7G8ZXXTHUGZLXM83PSP3J65KZ5029V2FCZTHHH9JEQ420Q0EPMUH";
    AgeIdentity identity;
    FUZZ_CHECK(age_parse_identity(IDENTITY, sizeof IDENTITY - 1, &identity));
    const AgeResult result = age_open_identities(&identity, 1);
    FUZZ_CHECK(result != AGE_FAILED);
    if (result != AGE_OK)
        return;
    const size_t header_length = header.mac_length + 45;
    FUZZ_CHECK(bytes.size() >= header_length &&
               memcmp(bytes.data(), header.bytes, header_length) == 0);
    open_payload(bytes, header_length);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 300000)
        return 0;
    name_files("fuzz input", nullptr);
    forget_cause();
    input = data;
    input_size = size;
    input_at = 0;
    piece = 1 + size % 509;
    derivations = 0;
    reading_header = true;
    AgeResult result = age_open_start(from_input);
    reading_header = false;
    FUZZ_CHECK(result != AGE_FAILED);
    const std::string bytes = file_bytes(std::string(reinterpret_cast<const char *>(data), size));
    if (result == AGE_KEY_ERROR) {
        FUZZ_CHECK(!has_scrypt_stanza(bytes));
        open_with_identity(bytes);
    }
    if (result != AGE_OK) {
        age_end();
        return 0;
    }
    const std::string written = written_header();
    FUZZ_CHECK(bytes.compare(0, written.size(), written) == 0);
    FUZZ_CHECK(header.mac_length == static_cast<int>(written.size()) - 45);
    const long work_factor = text_work_factor(bytes);
    FUZZ_CHECK(work_factor >= 1 && work_factor <= AGE_MAX_WORK_FACTOR);
    FUZZ_CHECK(work_factor == header.work_factor);
    if (work_factor <= CHEAP_WORK_FACTOR) {
        static const unsigned char wrong[] = "not fuzz", right[] = "fuzz";
        FUZZ_CHECK(age_open_key(wrong, sizeof wrong - 1) == AGE_KEY_ERROR);
        result = age_open_key(right, sizeof right - 1);
        FUZZ_CHECK(result != AGE_FAILED);
        FUZZ_CHECK(derivations == 2);
        if (result == AGE_OK)
            open_payload(bytes, written.size());
    }
    age_end();
    return 0;
}
