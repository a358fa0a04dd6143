// A new file's header: the version line, one scrypt stanza, the MAC line,
// and the payload nonce after it.
#include <cstdio>
#include <cstring>

#include "../cipher/cipher.h"
#include "age.h"
#include "base64.h"
#include "random.h"
#include "state.h"

static int put(int at, const char *text) {
    size_t length = strlen(text);
    memcpy(header.bytes + at, text, length);
    return at + static_cast<int>(length);
}

static int put_base64(int at, const unsigned char *bytes, int count) {
    return at + base64_encode(bytes, count, reinterpret_cast<char *>(header.bytes + at));
}

// The file key sealed under the wrap key, with the nonce of zeros: each wrap
// key seals one file key only, as each salt is new.
static bool seal_file_key() {
    static const unsigned char zero_nonce[AEAD_NONCE_SIZE] = {};
    Aead *aead = aead_open(secrets.wrap_key);
    wipe(secrets.wrap_key, sizeof secrets.wrap_key);
    bool done = aead != nullptr &&
                aead_seal(aead, zero_nonce, secrets.file_key, FILE_KEY_SIZE, header.body);
    aead_close(aead);
    return done;
}

AgeResult age_seal_start(const unsigned char *pass, size_t pass_len, int work_factor,
                         const unsigned char **bytes, int *count) {
    age_end();
    keep_secrets_wiped();
    header.work_factor = work_factor;
    unsigned char *nonce = header.bytes + HEADER_SIZE;
    if (!crypto_ready() || !random_bytes(secrets.file_key, FILE_KEY_SIZE) ||
        !random_bytes(header.salt, SALT_SIZE) || !random_bytes(nonce, PAYLOAD_NONCE_SIZE) ||
        !derive_wrap_key(pass, pass_len) || !seal_file_key())
        return AGE_FAILED;
    char work[16];
    snprintf(work, sizeof work, " %d\n", work_factor);
    int at = put(0, "age-encryption.org/v1\n-> scrypt ");
    at = put_base64(at, header.salt, SALT_SIZE);
    at = put(at, work);
    at = put_base64(at, header.body, BODY_SIZE);
    at = put(at, "\n---");
    header.mac_length = at;
    if (!header_mac(header.mac))
        return AGE_FAILED;
    at = put(at, " ");
    at = put_base64(at, header.mac, HMAC_SIZE);
    at = put(at, "\n");
    memmove(header.bytes + at, nonce, PAYLOAD_NONCE_SIZE);
    if (!payload_start(header.bytes + at))
        return AGE_FAILED;
    payload_seal_from(at + PAYLOAD_NONCE_SIZE);
    *bytes = header.bytes;
    *count = at + PAYLOAD_NONCE_SIZE;
    return AGE_OK;
}
