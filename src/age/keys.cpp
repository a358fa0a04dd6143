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

bool header_mac(unsigned char *mac) {
    bool done =
        hkdf_sha256(secrets.file_key, FILE_KEY_SIZE, nullptr, 0, "header", secrets.mac_key) &&
        hmac_sha256(secrets.mac_key, HMAC_SIZE, header.bytes, header.mac_length, mac);
    wipe(secrets.mac_key, sizeof secrets.mac_key);
    return done;
}
