// A file's header, read strictly: whatever breaks the format is refused
// before any key is derived, since the file may come from anyone.
#include <cstring>

#include "../report/cause.h"
#include "base64.h"
#include "damage.h"
#include "input.h"
#include "stanza.h"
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

bool refuse_header(const char *phrase) {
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
            refuse_header(c != INPUT_END ? NOT_AGE
                          : first        ? first_line_fault(length, true)
                                         : CUT_SHORT);
            return -1;
        }
        if (kept < HEADER_SIZE)
            header.bytes[kept++] = static_cast<unsigned char>(c);
        else
            overflow = true;
        if (c == '\n')
            return length;
        if (c < 0x20 || c > 0x7E) {
            refuse_header(c != '\r' ? NOT_AGE : first ? first_line_fault(length, false) : CR_LF);
            return -1;
        }
        line[length++] = static_cast<char>(c);
    }
}

// The stanzas seen so far: how many, and how many of a type that must be
// alone, the last one's body whole.
static int stanzas, alone_stanzas;
static bool alone_body_good;

static bool is(const char *arg, int length, const char *name) {
    return length == static_cast<int>(strlen(name)) && memcmp(arg, name, length) == 0;
}

// A stanza's first line, after "-> ": arguments, each one at least one
// character, between single spaces. The first names the type, *type when
// it is one this program knows (null otherwise: the stanza is skipped),
// which takes the rest.
static bool stanza_line(const char *args, int length, const StanzaType **type) {
    constexpr int KEPT = 1 + STANZA_ARGUMENTS_KEPT;
    const char *arg[KEPT];
    int arg_len[KEPT], count = 0;
    for (int start = 0, i = 0; i <= length; i++) {
        if (i < length && args[i] != ' ')
            continue;
        if (i == start)
            return refuse_header();
        if (count < KEPT) {
            arg[count] = args + start;
            arg_len[count] = i - start;
        }
        count++;
        start = i + 1;
    }
    stanzas++;
    *type = nullptr;
    for (const StanzaType *known : STANZA_TYPES)
        if (is(arg[0], arg_len[0], known->name))
            *type = known;
    if (*type == nullptr)
        return true;
    if ((*type)->alone)
        alone_stanzas++;
    return (*type)->take_arguments(arg + 1, arg_len + 1, count - 1);
}

// A stanza's body: lines of 64 characters, ended by the first shorter one.
// A known type's body is the file key sealed, BODY_SIZE bytes; one of a
// stanza that must be alone is checked with that rule, at the header's end.
static bool stanza_body(const StanzaType *type) {
    unsigned char body[BODY_SIZE];
    int total = 0;
    for (;;) {
        int length = read_line();
        if (length < 0)
            return false;
        if (length > 64)
            return refuse_header();
        unsigned char bytes[48];
        int count = base64_decode(line, length, false, bytes);
        if (count < 0)
            return refuse_header();
        if (total + count <= BODY_SIZE)
            memcpy(body + total, bytes, count);
        total += count;
        if (length < 64)
            break;
    }
    if (type == nullptr)
        return true;
    if (type->alone)
        alone_body_good = total == BODY_SIZE;
    else if (total != BODY_SIZE)
        return refuse_header();
    if (total == BODY_SIZE)
        type->take_body(body);
    return true;
}

// The MAC line, after "---": one space and the 43 characters of 32 bytes.
static bool mac_line(const char *rest, int length) {
    return (length == 44 && rest[0] == ' ' &&
            base64_decode(rest + 1, 43, false, header.mac) == HMAC_SIZE) ||
           refuse_header();
}

static bool read_header() {
    int length = read_line(true);
    if (length < 0)
        return false;
    if (length != VERSION_LENGTH || memcmp(line, VERSION, VERSION_LENGTH) != 0)
        return refuse_header(first_line_fault(length, false));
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
            return refuse_header();
        const StanzaType *type = nullptr;
        if (!stanza_line(line + 3, length - 3, &type) || !stanza_body(type))
            return false;
    }
}

AgeResult age_open_start(AgeSource source) {
    age_end();
    keep_secrets_wiped();
    input_start(source);
    kept = 0;
    overflow = false;
    stanzas = alone_stanzas = 0;
    alone_body_good = false;
    header.lock = NO_LOCK;
    header.x25519_count = 0;
    if (!read_header())
        return failed;
    if (stanzas == 0 || (alone_stanzas > 0 && (stanzas > 1 || !alone_body_good || overflow))) {
        refuse_header();
        return AGE_FILE_ERROR;
    }
    if (overflow) {
        refuse_header("the file's header is longer than this program reads (64 KiB)");
        return AGE_FILE_ERROR;
    }
    if (!crypto_ready())
        return AGE_FAILED;
    // A file for public keys is read through: age_open_identities may follow.
    if (alone_stanzas == 0) {
        header.lock = PUBLIC_KEY_LOCK;
        note_cause(INPUT_FILE, "the file was made for a public key, not a passphrase");
        return AGE_KEY_ERROR;
    }
    header.lock = PASSPHRASE_LOCK;
    return AGE_OK;
}
