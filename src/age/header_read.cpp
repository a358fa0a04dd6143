// A file's header, read strictly: whatever breaks the format is refused
// before any key is derived, since the file may come from anyone.
#include <cstring>

#include "../report/cause.h"
#include "base64.h"
#include "damage.h"
#include "input.h"
#include "state.h"

// The header's bytes go into header.bytes while they fit; a header that
// does not fit holds no scrypt stanza alone, and is refused when it has one.
static int kept;
static bool overflow;

// The longest line read: a stanza of another kind may have long arguments.
constexpr int LINE_SIZE = 4096;
static char line[LINE_SIZE];

// What a reading step ends in: a line, or a failure already noted.
static AgeResult failed;

static bool refuse(const char *phrase = NOT_AGE) {
    note_cause(INPUT_FILE, phrase);
    failed = AGE_FILE_ERROR;
    return false;
}

static bool starts(const char *text, int length, const char *prefix) {
    int size = static_cast<int>(strlen(prefix));
    return length >= size && memcmp(text, prefix, size) == 0;
}

static const char VERSION[] = "age-encryption.org/v1";
static const int VERSION_LENGTH = sizeof VERSION - 1;

// Why the first line, length bytes so far, is not the version line when it
// ends early or holds a CR: an age file's beginning cut short or copied as
// text, or none.
static const char *first_line_fault(int length, bool cut) {
    const bool version_so_far =
        length <= VERSION_LENGTH && memcmp(line, VERSION, static_cast<size_t>(length)) == 0;
    if (version_so_far && cut)
        return CUT_SHORT;
    if (version_so_far && length == VERSION_LENGTH)
        return CR_LF;
    return starts(line, length, "age-encryption.org/") ? OTHER_VERSION : NOT_AGE;
}

// The next line without its LF into line, of printable ASCII only; first:
// the version line, whose faults say whether the file is one at all.
static int read_line(bool first = false) {
    int length = 0;
    for (;;) {
        int c = input_byte();
        if (c == INPUT_FAILED) {
            failed = input_failure();
            return -1;
        }
        if (c == INPUT_END || length == LINE_SIZE) {
            refuse(c != INPUT_END ? NOT_AGE : first ? first_line_fault(length, true) : CUT_SHORT);
            return -1;
        }
        if (kept < HEADER_SIZE)
            header.bytes[kept++] = static_cast<unsigned char>(c);
        else
            overflow = true;
        if (c == '\n')
            return length;
        if (c < 0x20 || c > 0x7E) {
            refuse(c != '\r' ? NOT_AGE : first ? first_line_fault(length, false) : CR_LF);
            return -1;
        }
        line[length++] = static_cast<char>(c);
    }
}

// The stanzas seen so far: how many, and the scrypt one's arguments.
static int stanzas, scrypt_stanzas;
static bool scrypt_body_good;

// scrypt's work factor: decimal without sign or leading zero.
static bool work_factor_of(const char *text, int length) {
    if (length == 0 || text[0] == '0')
        return refuse();
    for (int i = 0; i < length; i++)
        if (text[i] < '0' || text[i] > '9')
            return refuse();
    int value = 0;
    for (int i = 0; i < length && value <= AGE_MAX_WORK_FACTOR; i++)
        value = value * 10 + text[i] - '0';
    if (value > AGE_MAX_WORK_FACTOR)
        return refuse("the file is damaged or is not an age file: it asks for a work factor above "
                      "2^22");
    header.work_factor = value;
    return true;
}

// What a stanza's body is kept for: nothing (a type this program does not
// know), the scrypt stanza, or an X25519 stanza, whose body must be 32 bytes.
enum Body { SKIPPED, SCRYPT_BODY, X25519_BODY };

static bool is(const char *arg, int length, const char *type) {
    return length == static_cast<int>(strlen(type)) && memcmp(arg, type, length) == 0;
}

// A stanza's first line, after "-> ": arguments, each one at least one
// character, between single spaces.
static bool stanza_line(const char *args, int length, Body *body) {
    const char *arg[4];
    int arg_len[4], count = 0;
    for (int start = 0, i = 0; i <= length; i++) {
        if (i < length && args[i] != ' ')
            continue;
        if (i == start)
            return refuse();
        if (count < 4) {
            arg[count] = args + start;
            arg_len[count] = i - start;
        }
        count++;
        start = i + 1;
    }
    stanzas++;
    *body = SKIPPED;
    if (is(arg[0], arg_len[0], "X25519")) {
        // Its one argument, the share, is 32 bytes; beyond the room for
        // them, the header is beyond the room for its bytes too.
        if (count != 2 || arg_len[1] != 43 || header.x25519_count == MAX_X25519_STANZAS ||
            base64_decode(arg[1], 43, false, header.x25519[header.x25519_count].share) !=
                X25519_SIZE)
            return refuse();
        *body = X25519_BODY;
        return true;
    }
    if (!is(arg[0], arg_len[0], "scrypt"))
        return true;
    scrypt_stanzas++;
    *body = SCRYPT_BODY;
    if (count != 3 || arg_len[1] != 22 ||
        base64_decode(arg[1], arg_len[1], false, header.salt) != SALT_SIZE)
        return refuse();
    if (!work_factor_of(arg[2], arg_len[2]))
        return false;
    return true;
}

// A stanza's body: lines of 64 characters, ended by the first shorter one.
static bool stanza_body(Body kind) {
    unsigned char *kept_body = kind == SCRYPT_BODY   ? header.body
                               : kind == X25519_BODY ? header.x25519[header.x25519_count].body
                                                     : nullptr;
    int total = 0;
    for (;;) {
        int length = read_line();
        if (length < 0)
            return false;
        if (length > 64)
            return refuse();
        unsigned char bytes[48];
        int count = base64_decode(line, length, false, bytes);
        if (count < 0)
            return refuse();
        if (kept_body != nullptr && total + count <= BODY_SIZE)
            memcpy(kept_body + total, bytes, count);
        total += count;
        if (length < 64)
            break;
    }
    if (kind == SCRYPT_BODY)
        scrypt_body_good = total == BODY_SIZE;
    if (kind == X25519_BODY) {
        if (total != BODY_SIZE)
            return refuse();
        header.x25519_count++;
    }
    return true;
}

// The MAC line, after "---": one space and the 43 characters of 32 bytes.
static bool mac_line(const char *rest, int length) {
    return (length == 44 && rest[0] == ' ' &&
            base64_decode(rest + 1, 43, false, header.mac) == HMAC_SIZE) ||
           refuse();
}

static bool read_header() {
    int length = read_line(true);
    if (length < 0)
        return false;
    if (length != VERSION_LENGTH || memcmp(line, VERSION, VERSION_LENGTH) != 0)
        return refuse(first_line_fault(length, false));
    for (;;) {
        int start = kept;
        length = read_line();
        if (length < 0)
            return false;
        if (starts(line, length, "---")) {
            header.mac_length = start + 3;
            return mac_line(line + 3, length - 3);
        }
        if (!starts(line, length, "-> "))
            return refuse();
        Body body;
        if (!stanza_line(line + 3, length - 3, &body) || !stanza_body(body))
            return false;
    }
}

AgeResult age_open_start(AgeSource source) {
    age_end();
    keep_secrets_wiped();
    input_start(source);
    kept = 0;
    overflow = false;
    stanzas = scrypt_stanzas = 0;
    scrypt_body_good = false;
    header.lock = NO_LOCK;
    header.x25519_count = 0;
    if (!read_header())
        return failed;
    if (stanzas == 0 || (scrypt_stanzas > 0 && (stanzas > 1 || !scrypt_body_good || overflow))) {
        refuse();
        return AGE_FILE_ERROR;
    }
    if (overflow) {
        refuse("the file's header is longer than this program reads (64 KiB)");
        return AGE_FILE_ERROR;
    }
    if (!crypto_ready())
        return AGE_FAILED;
    // A file for public keys is read through: age_open_identities may follow.
    if (scrypt_stanzas == 0) {
        header.lock = PUBLIC_KEY_LOCK;
        note_cause(INPUT_FILE, "the file was made for a public key, not a passphrase");
        return AGE_KEY_ERROR;
    }
    header.lock = PASSPHRASE_LOCK;
    return AGE_OK;
}

// Compares the MACs in a time that does not depend on where they differ.
static bool same_mac(const unsigned char *a, const unsigned char *b) {
    unsigned char differ = 0;
    for (int i = 0; i < HMAC_SIZE; i++)
        differ |= a[i] ^ b[i];
    return differ == 0;
}

AgeResult age_open_key(const unsigned char *pass, size_t pass_len) {
    if (!derive_wrap_key(pass, pass_len))
        return AGE_FAILED;
    if (!unseal_file_key(header.body)) {
        note_cause(INPUT_FILE, "the key does not open this file");
        return AGE_KEY_ERROR;
    }
    return open_with_file_key();
}

AgeResult open_with_file_key() {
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
