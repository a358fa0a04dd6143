// A new file's header: the version line, the stanzas its type writes (one
// scrypt stanza, or one X25519 stanza for each recipient), the MAC line, and
// the payload nonce after it.
#include <cstring>

#include "../cipher/cipher.h"
#include "../report/cause.h"
#include "age.h"
#include "base64.h"
#include "random.h"
#include "stanza.h"
#include "state.h"

static_assert(22 + AGE_MAX_RECIPIENTS * X25519_STANZA_LENGTH + 48 <= HEADER_SIZE,
              "the header for the most recipients fits");

static int put(int at, const char *text) {
    size_t length = strlen(text);
    memcpy(header.bytes + at, text, length);
    return at + static_cast<int>(length);
}

static int put_base64(int at, const unsigned char *bytes, int count) {
    return at + base64_encode(bytes, count, reinterpret_cast<char *>(header.bytes + at));
}

// A new file: its key, and the version line.
static bool begin(int *at) {
    age_end();
    keep_secrets_wiped();
    header.lock = NO_LOCK;
    *at = put(0, "age-encryption.org/v1\n");
    return crypto_ready() && random_bytes(secrets.file_key, FILE_KEY_SIZE);
}

// A stanza's body on its own line: 32 bytes, one short line.
static int put_body(int at, const unsigned char *body) {
    at = put_base64(at, body, BODY_SIZE);
    return put(at, "\n");
}

// The MAC line after the stanzas, which end at at, and the payload nonce;
// the header and the nonce at *bytes (*count).
static AgeResult finish(int at, const unsigned char **bytes, int *count) {
    at = put(at, "---");
    header.mac_length = at;
    unsigned char *nonce = header.bytes + HEADER_SIZE;
    if (!random_bytes(nonce, PAYLOAD_NONCE_SIZE) || !header_mac(header.mac))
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

// One stanza of type for key (length bytes), after the ones that end at *at.
static bool put_stanza(const StanzaType &type, const unsigned char *key, size_t length, int *at) {
    char arguments[STANZA_ARGUMENTS_SIZE];
    unsigned char body[BODY_SIZE];
    if (!type.wrap(key, length, arguments, body))
        return false;
    *at = put(*at, "-> ");
    *at = put(*at, type.name);
    *at = put(*at, " ");
    *at = put(*at, arguments);
    *at = put(*at, "\n");
    *at = put_body(*at, body);
    return true;
}

AgeResult age_seal_start(const unsigned char *pass, size_t pass_len, int work_factor,
                         const unsigned char **bytes, int *count) {
    int at;
    header.work_factor = work_factor;
    if (!begin(&at) || !put_stanza(SCRYPT_STANZA, pass, pass_len, &at))
        return AGE_FAILED;
    return finish(at, bytes, count);
}

AgeResult age_seal_start_recipients(const AgeRecipient *recipients, int recipient_count,
                                    const unsigned char **bytes, int *count) {
    int at;
    if (recipient_count < 1 || recipient_count > AGE_MAX_RECIPIENTS) {
        note_cause(THE_KEY, recipient_count < 1 ? "no public key was given"
                                                : "there are more public keys than a file may "
                                                  "be sealed for here");
        return AGE_FAILED;
    }
    if (!begin(&at))
        return AGE_FAILED;
    for (int i = 0; i < recipient_count; i++)
        if (!put_stanza(X25519_STANZA, recipients[i].key, AGE_KEY_SIZE, &at))
            return AGE_FAILED;
    return finish(at, bytes, count);
}
