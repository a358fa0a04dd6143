#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cause.h"
#include "names.h"

static const name_char *file_names[3] = {nullptr, nullptr, nullptr};
static bool noted = false;
static FailedFile noted_file = INPUT_FILE;
static const char *noted_phrase = nullptr;
static int noted_error = 0;

void name_files(const name_char *in_name, const name_char *out_name) {
    file_names[INPUT_FILE] = in_name;
    file_names[OUTPUT_FILE] = out_name;
}

void note_cause(FailedFile file, const char *phrase) {
    if (noted)
        return;
    noted = true;
    noted_file = file;
    noted_phrase = phrase;
    noted_error = errno;
}

void forget_cause() {
    noted = false;
}

void print_cause() {
    const name_char *name = file_names[noted_file];
    if (!noted || (name == nullptr && noted_file != THE_KEY))
        return;
    const char *cause = noted_phrase != nullptr ? noted_phrase : strerror(noted_error);
    char program[64], line[256];
    snprintf(program, sizeof program, "%s: ", PROGRAM_NAME);
    if (noted_file == THE_KEY) {
        fprintf(stderr, "%s%s\n", program, cause);
        return;
    }
    snprintf(line, sizeof line, ": %s\n", cause);
    print_named(stderr, program, name, line);
}
