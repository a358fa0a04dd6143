// The X25519 stanza (age's public keys): the file key sealed under a key
// that only the recipient's secret key and the stanza's ephemeral share
// derive together.
#include "x25519.h"

#include "../cipher/cipher.h"
#include "../report/cause.h"
#include "damage.h"
#include "random.h"
#include "state.h"

// A point of small order makes every scalar's product zero: such a shared
// secret is known to anyone, and is never used.
static bool all_zero(const unsigned char *bytes) {
    unsigned char any = 0;
    for (int i = 0; i < X25519_SIZE; i++)
        any |= bytes[i];
    return any == 0;
}

bool x25519_wrap(const unsigned char *recipient, unsigned char *share, unsigned char *body) {
    bool done = random_bytes(secrets.scalar, X25519_SIZE) &&
                x25519(secrets.scalar, X25519_BASE_POINT, share) &&
                x25519(secrets.scalar, recipient, secrets.shared);
    wipe(secrets.scalar, sizeof secrets.scalar);
    if (!done) {
        wipe(secrets.shared, sizeof secrets.shared);
        return false;
    }
    if (all_zero(secrets.shared)) {
        note_cause(THE_KEY, "a public key is not usable: it is a point of small order");
        return false;
    }
    // Each step wipes the secret it used: the shared secret, the wrap key.
    return derive_x25519_wrap_key(share, recipient) && seal_file_key(body);
}

// Whether identity's scalar opens the stanza: the file key is then in
// secrets.file_key. A shared secret of zeros is the header's fault.
static AgeResult unwrap(const unsigned char *scalar, const unsigned char *recipient,
                        const X25519Stanza &stanza) {
    if (!x25519(scalar, stanza.share, secrets.shared)) {
        wipe(secrets.shared, sizeof secrets.shared);
        return AGE_FAILED;
    }
    if (all_zero(secrets.shared)) {
        note_cause(INPUT_FILE, "the file is damaged or is not an age file: a public-key stanza "
                               "holds a point of small order");
        return AGE_FILE_ERROR;
    }
    if (!derive_x25519_wrap_key(stanza.share, recipient))
        return AGE_FAILED;
    return unseal_file_key(stanza.body) ? AGE_OK : AGE_KEY_ERROR;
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
        unsigned char recipient[X25519_SIZE];
        if (!x25519(identities[i].scalar, X25519_BASE_POINT, recipient))
            return AGE_FAILED;
        for (int s = 0; s < header.x25519_count; s++) {
            AgeResult result = unwrap(identities[i].scalar, recipient, header.x25519[s]);
            if (result == AGE_OK) {
                header.lock = NO_LOCK;
                return open_with_file_key();
            }
            if (result != AGE_KEY_ERROR)
                return result;
        }
    }
    note_cause(INPUT_FILE, "none of the given keys opens this file");
    return AGE_KEY_ERROR;
}
