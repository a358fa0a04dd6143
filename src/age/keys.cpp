#include <cstring>

#include "../cipher/cipher.h"
#include "state.h"

Secrets secrets;
Header header;
unsigned char sealed[SEALED_CHUNK + FILE_PAGE];

void keep_secrets_wiped() {
    wipe_with_secrets(&secrets, sizeof secrets);
}

// scrypt's salt is the format's label and the stanza's salt: a wrap key made
// for this format is none other's.
bool derive_wrap_key(const unsigned char *pass, size_t pass_len) {
    static const char LABEL[] = "age-encryption.org/v1/scrypt";
    unsigned char salt[sizeof LABEL - 1 + SALT_SIZE];
    memcpy(salt, LABEL, sizeof LABEL - 1);
    memcpy(salt + sizeof LABEL - 1, header.salt, SALT_SIZE);
    return derive_scrypt(pass, pass_len, salt, sizeof salt, header.work_factor, secrets.wrap_key);
}

// HKDF's salt is the share and the recipient: the wrap key belongs to this
// exchange between these two keys.
bool derive_x25519_wrap_key(const unsigned char *share, const unsigned char *recipient) {
    unsigned char salt[2 * X25519_SIZE];
    memcpy(salt, share, X25519_SIZE);
    memcpy(salt + X25519_SIZE, recipient, X25519_SIZE);
    bool done = hkdf_sha256(secrets.shared, X25519_SIZE, salt, sizeof salt,
                            "age-encryption.org/v1/X25519", secrets.wrap_key);
    wipe(secrets.shared, sizeof secrets.shared);
    return done;
}

// The nonce is zeros: each wrap key seals one file key only, as each salt
// and each ephemeral scalar is new.
static const unsigned char zero_nonce[AEAD_NONCE_SIZE] = {};

bool seal_file_key(unsigned char *body) {
    Aead *aead = aead_open(secrets.wrap_key);
    wipe(secrets.wrap_key, sizeof secrets.wrap_key);
    bool done =
        aead != nullptr && aead_seal(aead, zero_nonce, secrets.file_key, FILE_KEY_SIZE, body);
    aead_close(aead);
    return done;
}

bool unseal_file_key(const unsigned char *body) {
    Aead *aead = aead_open(secrets.wrap_key);
    wipe(secrets.wrap_key, sizeof secrets.wrap_key);
    if (aead == nullptr)
        return false;
    bool opened = aead_unseal(aead, zero_nonce, body, BODY_SIZE, secrets.file_key);
    aead_close(aead);
    return opened;
}

bool header_mac(unsigned char *mac) {
    bool done =
        hkdf_sha256(secrets.file_key, FILE_KEY_SIZE, nullptr, 0, "header", secrets.mac_key) &&
        hmac_sha256(secrets.mac_key, HMAC_SIZE, header.bytes, header.mac_length, mac);
    wipe(secrets.mac_key, sizeof secrets.mac_key);
    return done;
}
