/*
 * Makes and reads passphrase age files with libgcrypt directly. Unpadded base64 carries the
 * header's binary fields, and HMAC-SHA256 both derives keys (through one block of HKDF) and checks
 * the header. The scrypt key from the passphrase seals the file key in the single stanza. The
 * header MAC is keyed from the file key, and each chunk is sealed with ChaCha20-Poly1305 under a
 * key derived from the file key and the nonce. file_key_by_hand walks the same steps back to the
 * file key. Every entry point calls ready first, so the library is started before any primitive
 * runs.
 */
#include "age_by_hand.h"

#include <gcrypt.h>

// The library started as the program starts it, unless it already was.
static void ready() {
    // Once the library reports that initialisation has finished, later calls in the same test
    // process leave it as it is.
    if (gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P))
        return;
    gcry_check_version(nullptr);
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
}

static const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

static std::string to_base64(const std::string &bytes) {
    std::string text;
    unsigned bits = 0;
    int held = 0;
    for (unsigned char byte : bytes) {
        bits = bits << 8 | byte;
        for (held += 8; held >= 6; held -= 6)
            text += ALPHABET[(bits >> (held - 6)) & 63];
    }
    if (held > 0)
        text += ALPHABET[(bits << (6 - held)) & 63];
    return text;
}

// A character outside the alphabet, '=' included, makes the whole result empty. Bits short of a
// byte at the end are dropped: 43 characters give 258 bits, which is 32 bytes with 2 bits left
// over.
static std::string from_base64(const std::string &text) {
    std::string bytes;
    unsigned bits = 0;
    int held = 0;
    for (char c : text) {
        const char *at = std::char_traits<char>::find(ALPHABET, 64, c);
        if (at == nullptr)
            return "";
        bits = bits << 6 | static_cast<unsigned>(at - ALPHABET);
        if ((held += 6) >= 8)
            bytes += static_cast<char>((bits >> (held -= 8)) & 0xFF);
    }
    return bytes;
}

static std::string hmac(const std::string &key, const std::string &message) {
    gcry_mac_hd_t h;
    unsigned char mac[32];
    size_t size = sizeof mac;
    gcry_mac_open(&h, GCRY_MAC_HMAC_SHA256, 0, nullptr);
    gcry_mac_setkey(h, key.data(), key.size());
    gcry_mac_write(h, message.data(), message.size());
    gcry_mac_read(h, mac, &size);
    gcry_mac_close(h);
    return std::string(reinterpret_cast<char *>(mac), size);
}

// RFC 5869 for 32 bytes: one block of Expand. No salt is a hash's length of
// zeros.
static std::string hkdf(const std::string &ikm, const std::string &salt, const std::string &info) {
    // The extract step uses the salt as the HMAC key and the input key as the message. Expand for
    // a single 32-byte block is HMAC(prk, info followed by the byte 0x01).
    std::string prk = hmac(salt.empty() ? std::string(32, '\0') : salt, ikm);
    return hmac(prk, info + '\x01');
}

// ChaCha20-Poly1305: sealed, the text and its tag; opened, the text, or
// empty with ok false when the tag does not hold.
static std::string chacha_poly(const std::string &key, const std::string &nonce,
                               const std::string &in, bool seal, bool *ok = nullptr) {
    // An input to open that is shorter than 16 bytes has no room for a tag, so it fails before the
    // library is used.
    if (!seal && in.size() < 16) {
        *ok = false;
        return "";
    }
    gcry_cipher_hd_t h;
    gcry_cipher_open(&h, GCRY_CIPHER_CHACHA20, GCRY_CIPHER_MODE_POLY1305, 0);
    gcry_cipher_setkey(h, key.data(), key.size());
    gcry_cipher_setiv(h, nonce.data(), nonce.size());
    // The next encrypt or decrypt is marked as the last, so the single whole-buffer call also
    // finishes Poly1305. No associated data is given.
    gcry_cipher_final(h);
    // A sealed output is the text plus a 16-byte tag, and an opened one is the input less its tag.
    // For example, a 16-byte file key seals to 32 bytes, the stanza body's 43 characters.
    size_t length = seal ? in.size() : in.size() - 16;
    std::string out(length + (seal ? 16 : 0), '\0');
    if (seal) {
        gcry_cipher_encrypt(h, &out[0], length, in.data(), length);
        gcry_cipher_gettag(h, &out[length], 16);
    } else {
        gcry_cipher_decrypt(h, &out[0], length, in.data(), length);
        *ok = gcry_cipher_checktag(h, in.data() + length, 16) == 0;
    }
    gcry_cipher_close(h);
    return out;
}

static std::string wrap_key(const std::string &pass, const std::string &salt, int work_factor) {
    const std::string label = "age-encryption.org/v1/scrypt" + salt;
    unsigned char key[32];
    // 1ul << work_factor is scrypt's cost N, 1024 at the default of 10, and 1 is its parallelism.
    // The salt is the label followed by the 16 salt bytes.
    gcry_kdf_derive(pass.data(), pass.size(), GCRY_KDF_SCRYPT, 1ul << work_factor, label.data(),
                    label.size(), 1, sizeof key, key);
    return std::string(reinterpret_cast<char *>(key), sizeof key);
}

// The MAC's key is HKDF of the file key with no salt and the info "header".
static std::string header_mac(const std::string &file_key, const std::string &covered) {
    return hmac(hkdf(file_key, "", "header"), covered);
}

std::string age_by_hand(const std::string &pass, const std::string &file_key,
                        const std::string &nonce, const std::vector<HandChunk> &chunks,
                        int work_factor) {
    ready();
    // Only the text's first 16 bytes are used, both in the wrap key and in the stanza's salt.
    const std::string salt = "salt made by hand";
    const std::string body = chacha_poly(wrap_key(pass, salt.substr(0, 16), work_factor),
                                         std::string(12, '\0'), file_key, true);
    // The header MAC covers everything up to and including "---". The space and the MAC's 43
    // characters are added after it is computed.
    std::string file = "age-encryption.org/v1\n-> scrypt " + to_base64(salt.substr(0, 16)) + " " +
                       std::to_string(work_factor) + "\n" + to_base64(body) + "\n---";
    // The 16 nonce bytes follow the header's newline as they are, with no encoding.
    file += " " + to_base64(header_mac(file_key, file)) + "\n" + nonce;
    // The nonce is the HKDF salt for the payload key, so two files with one file key still differ.
    const std::string payload_key = hkdf(file_key, nonce, "payload");
    for (size_t i = 0; i < chunks.size(); i++) {
        std::string chunk_nonce(12, '\0');
        // The chunk counter is written big-endian into bytes 0 to 10, from byte 10 down. For
        // example, i = 258 sets byte 9 to 1 and byte 10 to 2, and chunk 0 leaves all bytes zero.
        // Byte 11 is the last-chunk flag.
        for (size_t n = i, at = 10; n > 0; n >>= 8, at--)
            chunk_nonce[at] = static_cast<char>(n & 0xFF);
        chunk_nonce[11] = chunks[i].last ? 1 : 0;
        // Each chunk is sealed at whatever size the test gives, with no check against the format's
        // chunk size.
        file += chacha_poly(payload_key, chunk_nonce, chunks[i].plain, true);
    }
    return file;
}

std::string file_key_by_hand(const std::string &file, const std::string &pass) {
    ready();
    // The stanza's line, the body's and the MAC's.
    size_t stanza = file.find('\n') + 1, body = file.find('\n', stanza) + 1,
           mac = file.find('\n', body) + 1;
    // The second line's arguments, without its newline. The body is the third line and the MAC
    // line the fourth.
    const std::string args = file.substr(stanza, body - 1 - stanza);
    if (args.compare(0, 10, "-> scrypt ") != 0 || file.compare(mac, 4, "--- ") != 0)
        return "";
    // The 22 salt characters follow "-> scrypt " (10 characters) and give 16 bytes. After a space
    // at index 32, the work factor starts at 33.
    const std::string salt = from_base64(args.substr(10, 22));
    const int work_factor = std::stoi(args.substr(33));
    bool opened = false;
    const std::string file_key =
        chacha_poly(wrap_key(pass, salt, work_factor), std::string(12, '\0'),
                    from_base64(file.substr(body, mac - 1 - body)), false, &opened);
    // The MAC is checked over the header up to "---", against the 43 characters after "--- ". It
    // is checked even when opening failed; the result needs both to hold.
    const bool mac_holds =
        header_mac(file_key, file.substr(0, mac + 3)) == from_base64(file.substr(mac + 4, 43));
    return opened && mac_holds ? file_key : "";
}
