// The scrypt stanza (a passphrase): the file key sealed under a key that
// scrypt derives from the passphrase, the stanza's salt and its work factor.
#include <cstdio>
#include <cstring>

#include "base64.h"
#include "random.h"
#include "stanza.h"
#include "state.h"

// scrypt's work factor: decimal without sign or leading zero.
static bool work_factor_of(const char *text, int length) {
    if (length == 0 || text[0] == '0')
        return refuse_header();
    for (int i = 0; i < length; i++)
        if (text[i] < '0' || text[i] > '9')
            return refuse_header();
    int value = 0;
    for (int i = 0; i < length && value <= AGE_MAX_WORK_FACTOR; i++)
        value = value * 10 + text[i] - '0';
    if (value > AGE_MAX_WORK_FACTOR)
        return refuse_header("the file is damaged or is not an age file: it asks for a work "
                             "factor above 2^22");
    header.work_factor = value;
    return true;
}

// The salt (16 bytes) and the work factor.
static bool take_arguments(const char *const *arguments, const int *lengths, int count) {
    if (count != 2 || lengths[0] != 22 ||
        base64_decode(arguments[0], lengths[0], false, header.salt) != SALT_SIZE)
        return refuse_header();
    return work_factor_of(arguments[1], lengths[1]);
}

static void take_body(const unsigned char *body) {
    memcpy(header.body, body, BODY_SIZE);
}

// scrypt's salt is the format's label and the stanza's salt: a wrap key made
// for this format is none other's.
static bool derive_wrap_key(const unsigned char *pass, size_t pass_len) {
    static const char LABEL[] = "age-encryption.org/v1/scrypt";
    unsigned char salt[sizeof LABEL - 1 + SALT_SIZE];
    memcpy(salt, LABEL, sizeof LABEL - 1);
    memcpy(salt + sizeof LABEL - 1, header.salt, SALT_SIZE);
    return derive_scrypt(pass, pass_len, salt, sizeof salt, header.work_factor, secrets.wrap_key);
}

// A new salt; the work factor is the header's, which the writer set.
static bool wrap(const unsigned char *pass, size_t pass_len, char *arguments, unsigned char *body) {
    if (!random_bytes(header.salt, SALT_SIZE) || !derive_wrap_key(pass, pass_len) ||
        !seal_file_key(body))
        return false;
    int at = base64_encode(header.salt, SALT_SIZE, arguments);
    snprintf(arguments + at, STANZA_ARGUMENTS_SIZE - at, " %d", header.work_factor);
    return true;
}

static AgeResult unwrap(const unsigned char *pass, size_t pass_len) {
    if (!derive_wrap_key(pass, pass_len))
        return AGE_FAILED;
    return unseal_file_key(header.body) ? AGE_OK : AGE_KEY_ERROR;
}

const StanzaType SCRYPT_STANZA = {"scrypt", true, take_arguments, take_body, wrap, unwrap};
