#include "wrong_key.h"

#include <cstdio>

#include "../beginnings/beginnings.h"
#include "../console/console.h"
#include "../output/output_name.h"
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
    end_key_hidden(); // the answer shows
    FILE *person = to_person();
    print_named(person, "\"", out_name, line);
    fflush(person);
    if (answer_is_yes())
        return true;
    note_cause(OUTPUT_FILE, "not written, as asked");
    return false;
}

const Beginning *judge_of(const name_char *in_name, const name_char *out_name) {
    static name_char named[NAME_BUF_SIZE];
    if (out_name != nullptr)
        return expected_beginning(out_name);
    if (!form_output_name_for(in_name, named, NAME_BUF_SIZE, DECRYPT))
        return nullptr;
    return expected_beginning(named);
}

bool may_write_decrypted(const Beginning *judge, const name_char *out_name, bool person,
                         const unsigned char *bytes, int count, int64_t length) {
    if (begins_as(judge, bytes, count, length))
        return true;
    fflush(messages()); // the report first, where both streams share a screen
    if (!person) {
        warn(beginning_kind(judge));
        return true;
    }
    return asked_to_write(out_name, beginning_kind(judge));
}
