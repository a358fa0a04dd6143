#include "wrong_key.h"

#include <cstdio>

#include "../beginnings/beginnings.h"
#include "../console/console.h"
#include "../report/cause.h"
#include "../report/names.h"
#include "../report/screen.h"

static char line[160];

// A script's bytes and status stay as they were: one line on standard error,
// in the cause line's form, and the file is written.
static void warn(const char *kind) {
    snprintf(line, sizeof line, "does not begin as %s does: was the key wrong?", kind);
    note_cause(OUTPUT_FILE, line);
    print_cause();
    forget_cause();
}

static bool asked_to_write(const name_char *out_name, const char *kind) {
    snprintf(line, sizeof line,
             "\" would not begin as %s does: the key may be wrong.\nWrite it anyway? [y/N] ", kind);
    FILE *person = to_person();
    print_named(person, "\"", out_name, line);
    fflush(person);
    if (answer_is_yes())
        return true;
    note_cause(OUTPUT_FILE, "not written, as asked");
    return false;
}

bool may_write_decrypted(const name_char *out_name, bool person, const unsigned char *bytes,
                         int count, int64_t length) {
    const Beginning *beginning = expected_beginning(out_name);
    if (begins_as(beginning, bytes, count, length))
        return true;
    fflush(messages()); // the report first, where both streams share a screen
    if (!person) {
        warn(beginning_kind(beginning));
        return true;
    }
    return asked_to_write(out_name, beginning_kind(beginning));
}
