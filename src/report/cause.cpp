/*
 * Keeps one failure cause per file of a run: the first note stands until take_cause or
 * forget_cause clears it, and print_cause writes it on standard error under the file's name.
 */
#include <cstdio>

#include "cause.h"
#include "names.h"
#include "system_errors.h"

// Indexed by FailedFile; the key's slot stays null.
static const name_char *file_names[3] = {nullptr, nullptr, nullptr};
static bool noted = false;
static FailedFile noted_file = INPUT_FILE;
static const char *noted_phrase = nullptr;
static unsigned long noted_error = 0;

void name_files(const name_char *in_name, const name_char *out_name) {
    file_names[INPUT_FILE] = in_name;
    file_names[OUTPUT_FILE] = out_name;
}

// The first cause noted stands.
static void note(FailedFile file, const char *phrase, unsigned long error) {
    if (noted)
        return;
    noted = true;
    noted_file = file;
    noted_phrase = phrase;
    noted_error = error;
}

void note_cause(FailedFile file, const char *phrase) {
    // A phrase takes the place of the system error, which is read only when no phrase is given.
    note(file, phrase, phrase != nullptr ? 0 : runtime_error());
}

void note_system_cause(FailedFile file, unsigned long code) {
    note(file, nullptr, code);
}

void forget_cause() {
    noted = false;
}

SavedCause take_cause() {
    SavedCause cause = {noted, noted_file, noted_phrase, noted_error};
    // Cleared so the next file can note its own; note_saved_cause restores this one only if
    // nothing was noted meanwhile.
    noted = false;
    return cause;
}

void note_saved_cause(const SavedCause &cause) {
    if (cause.noted)
        note(cause.file, cause.phrase, cause.error);
}

void print_cause() {
    const name_char *name = file_names[noted_file];
    // Silent when nothing is noted, or when a file's cause has no name to show.
    if (!noted || (name == nullptr && noted_file != THE_KEY))
        return;
    char program[64], words[1024], cause[sizeof words + 4];
    snprintf(program, sizeof program, "%s: ", PROGRAM_NAME);
    if (noted_phrase != nullptr)
        snprintf(words, sizeof words, "%s", noted_phrase);
    else
        describe_error(noted_error, words, sizeof words);
    if (noted_file == THE_KEY) {
        fprintf(stderr, "%s%s\n", program, words);
        return;
    }
    snprintf(cause, sizeof cause, ": %s\n", words);
    print_named(stderr, program, name, cause);
}
