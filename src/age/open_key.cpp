// A header read, opened: the keys given tried on its stanzas through their
// type, then its MAC checked under the file key and the payload started.
#include "../report/cause.h"
#include "damage.h"
#include "input.h"
#include "stanza.h"
#include "state.h"

// Compares the MACs in a time that does not depend on where they differ.
static bool same_mac(const unsigned char *a, const unsigned char *b) {
    unsigned char differ = 0;
    for (int i = 0; i < HMAC_SIZE; i++)
        differ |= a[i] ^ b[i];
    return differ == 0;
}

// Once the file key is known: checks the header's MAC, reads the payload
// nonce and starts the payload.
static AgeResult open_with_file_key() {
    unsigned char mac[HMAC_SIZE];
    if (!header_mac(mac))
        return AGE_FAILED;
    if (!same_mac(mac, header.mac)) {
        note_cause(INPUT_FILE, "the file is damaged: its header was changed");
        return AGE_FILE_ERROR;
    }
    unsigned char *nonce = header.bytes + HEADER_SIZE; // kept for age_open_again
    int got = input_read(nonce, PAYLOAD_NONCE_SIZE);
    if (got < 0)
        return input_failure();
    if (got < PAYLOAD_NONCE_SIZE) {
        note_cause(INPUT_FILE, CUT_SHORT);
        return AGE_FILE_ERROR;
    }
    return payload_start(nonce) ? AGE_OK : AGE_FAILED;
}

AgeResult age_open_key(const unsigned char *pass, size_t pass_len) {
    AgeResult result = SCRYPT_STANZA.unwrap(pass, pass_len);
    if (result == AGE_KEY_ERROR)
        note_cause(INPUT_FILE, "the key does not open this file");
    return result == AGE_OK ? open_with_file_key() : result;
}

AgeResult age_open_identities(const AgeIdentity *identities, int count) {
    if (header.lock == PASSPHRASE_LOCK) {
        note_cause(INPUT_FILE, "the file was made for a passphrase, not a public key");
        return AGE_KEY_ERROR;
    }
    if (header.lock != PUBLIC_KEY_LOCK) {
        note_cause(INPUT_FILE, NOT_AGE);
        return AGE_FILE_ERROR;
    }
    if (header.x25519_count == 0) {
        note_cause(INPUT_FILE, "the file was made only for kinds of keys this program does not "
                               "know, none of them an age public key");
        return AGE_KEY_ERROR;
    }
    for (int i = 0; i < count; i++) {
        AgeResult result = X25519_STANZA.unwrap(identities[i].scalar, AGE_KEY_SIZE);
        if (result == AGE_OK) {
            header.lock = NO_LOCK;
            return open_with_file_key();
        }
        if (result != AGE_KEY_ERROR)
            return result;
    }
    note_cause(INPUT_FILE, "none of the given keys opens this file");
    return AGE_KEY_ERROR;
}
