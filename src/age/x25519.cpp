// The X25519 stanza (age's public keys): the file key sealed under a key
// that only the recipient's secret key and the stanza's ephemeral share
// derive together.
#include <cstring>

#include "../cipher/cipher.h"
#include "../report/cause.h"
#include "base64.h"
#include "random.h"
#include "stanza.h"
#include "state.h"

// Its one argument, the share, is 32 bytes; beyond the room for the
// stanzas, the header is beyond the room for its bytes too.
static bool take_arguments(const char *const *arguments, const int *lengths, int count) {
    if (count != 1 || lengths[0] != 43 || header.x25519_count == MAX_X25519_STANZAS ||
        base64_decode(arguments[0], 43, false, header.x25519[header.x25519_count].share) !=
            X25519_SIZE)
        return refuse_header();
    return true;
}

static void take_body(const unsigned char *body) {
    memcpy(header.x25519[header.x25519_count].body, body, BODY_SIZE);
    header.x25519_count++;
}

// A point of small order makes every scalar's product zero: such a shared
// secret is known to anyone, and is never used.
static bool all_zero(const unsigned char *bytes) {
    unsigned char any = 0;
    for (int i = 0; i < X25519_SIZE; i++)
        any |= bytes[i];
    return any == 0;
}

// HKDF's salt is the share and the recipient: the wrap key belongs to this
// exchange between these two keys. The key is made from secrets.shared,
// which this wipes, into secrets.wrap_key.
static bool derive_wrap_key(const unsigned char *share, const unsigned char *recipient) {
    unsigned char salt[2 * X25519_SIZE];
    memcpy(salt, share, X25519_SIZE);
    memcpy(salt + X25519_SIZE, recipient, X25519_SIZE);
    bool done = hkdf_sha256(secrets.shared, X25519_SIZE, salt, sizeof salt,
                            "age-encryption.org/v1/X25519", secrets.wrap_key);
    wipe(secrets.shared, sizeof secrets.shared);
    return done;
}

// For the recipient (a public key): a new ephemeral share, the argument.
static bool wrap(const unsigned char *recipient, size_t, char *arguments, unsigned char *body) {
    unsigned char share[X25519_SIZE];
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
    arguments[base64_encode(share, X25519_SIZE, arguments)] = '\0';
    // Each step wipes the secret it used: the shared secret, the wrap key.
    return derive_wrap_key(share, recipient) && seal_file_key(body);
}

// Whether the scalar opens the stanza: the file key is then in
// secrets.file_key. A shared secret of zeros is the header's fault.
static AgeResult unwrap_stanza(const unsigned char *scalar, const unsigned char *recipient,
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
    if (!derive_wrap_key(stanza.share, recipient))
        return AGE_FAILED;
    return unseal_file_key(stanza.body) ? AGE_OK : AGE_KEY_ERROR;
}

// With an identity's scalar, on every X25519 stanza in turn.
static AgeResult unwrap(const unsigned char *scalar, size_t) {
    unsigned char recipient[X25519_SIZE];
    if (!x25519(scalar, X25519_BASE_POINT, recipient))
        return AGE_FAILED;
    for (int s = 0; s < header.x25519_count; s++) {
        AgeResult result = unwrap_stanza(scalar, recipient, header.x25519[s]);
        if (result != AGE_KEY_ERROR)
            return result;
    }
    return AGE_KEY_ERROR;
}

const StanzaType X25519_STANZA = {"X25519", false, take_arguments, take_body, wrap, unwrap};
