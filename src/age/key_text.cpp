// age's keys as text (Bech32), and the keys themselves: a new identity, and
// the recipient it answers to.
#include <cstring>

#include "../cipher/cipher.h"
#include "../report/cause.h"
#include "age.h"
#include "bech32.h"
#include "crypto.h"
#include "random.h"

static const char RECIPIENT_PREFIX[] = "age";
static const char IDENTITY_PREFIX[] = "AGE-SECRET-KEY-";

static bool refuse(const char *phrase) {
    note_cause(THE_KEY, phrase);
    return false;
}

// The 32 bytes of a key written with prefix (in its case) into key; what
// else the text holds is the reason it is refused, as wrong_prefix says
// for another prefix.
static bool parse(const char *text, int length, const char *prefix, const char *wrong_prefix,
                  unsigned char *key) {
    bool has_lower = false, has_upper = false;
    for (int i = 0; i < length; i++) {
        has_lower |= text[i] >= 'a' && text[i] <= 'z';
        has_upper |= text[i] >= 'A' && text[i] <= 'Z';
    }
    if (has_lower && has_upper)
        return refuse("the key mixes upper and lower case");
    // The identity's 5-bit groups are its secret too.
    unsigned char values[AGE_IDENTITY_LENGTH];
    int hrp_length = 0;
    const int count = bech32_decode(text, length, &hrp_length, values, sizeof values);
    bool done = false;
    if (count < 0)
        refuse("the key is not an age key: a character is wrong or missing (its checksum does "
               "not hold)");
    else if (hrp_length != static_cast<int>(strlen(prefix)) ||
             memcmp(text, prefix, hrp_length) != 0)
        refuse(wrong_prefix);
    else if (count != (8 * AGE_KEY_SIZE + 4) / 5)
        refuse("the key is not an age key: it is not 32 bytes long");
    else if (bech32_to_bytes(values, count, key) != AGE_KEY_SIZE)
        refuse("the key is not an age key: its last character is not the one of any key");
    else
        done = true;
    wipe(values, sizeof values);
    return done;
}

bool age_parse_recipient(const char *text, int length, AgeRecipient *recipient) {
    return parse(text, length, RECIPIENT_PREFIX,
                 "the key is not an age public key: it does not begin with age1 in lower case",
                 recipient->key);
}

bool age_parse_identity(const char *text, int length, AgeIdentity *identity) {
    bool done = parse(text, length, IDENTITY_PREFIX,
                      "the key is not an age secret key: it does not begin with "
                      "AGE-SECRET-KEY-1 in upper case",
                      identity->scalar);
    if (!done)
        wipe(identity->scalar, sizeof identity->scalar);
    return done;
}

void age_recipient_text(const AgeRecipient &recipient, char *text) {
    unsigned char values[AGE_IDENTITY_LENGTH];
    int count = bech32_from_bytes(recipient.key, AGE_KEY_SIZE, values);
    bech32_encode(RECIPIENT_PREFIX, values, count, false, text);
}

void age_identity_text(const AgeIdentity &identity, char *text) {
    unsigned char values[AGE_IDENTITY_LENGTH];
    int count = bech32_from_bytes(identity.scalar, AGE_KEY_SIZE, values);
    bech32_encode(IDENTITY_PREFIX, values, count, true, text);
    wipe(values, sizeof values);
}

bool age_recipient_of(const AgeIdentity &identity, AgeRecipient *recipient) {
    return crypto_ready() && x25519(identity.scalar, X25519_BASE_POINT, recipient->key);
}

// Any 32 bytes are a scalar: X25519 clamps them when it uses them, and the
// text keeps them as drawn, as age-keygen does.
bool age_new_identity(AgeIdentity *identity) {
    if (random_bytes(identity->scalar, AGE_KEY_SIZE))
        return true;
    wipe(identity->scalar, sizeof identity->scalar);
    return false;
}
