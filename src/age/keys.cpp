/*
 * Keeps the shared state and works on it: the file key is sealed into or opened from a stanza body
 * under secrets.wrap_key, and the header's MAC is HMAC-SHA256 over header.bytes up to mac_length,
 * keyed by HKDF of the file key.
 */
#include <cstring>

#include "../cipher/cipher.h"
#include "state.h"

Secrets secrets;
Header header;
unsigned char sealed[SEALED_CHUNK + FILE_PAGE];

void keep_secrets_wiped() {
    wipe_with_secrets(&secrets, sizeof secrets);
}

// The nonce is zeros: each wrap key seals one file key only, as each salt
// and each ephemeral scalar is new.
static const unsigned char zero_nonce[AEAD_NONCE_SIZE] = {};

bool seal_file_key(unsigned char *body) {
    Aead *aead = aead_open(secrets.wrap_key);
    // The wrap key is wiped once the AEAD is opened, even when that failed, so each seal or unseal
    // needs a fresh one.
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
