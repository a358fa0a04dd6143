// The options before the file names, read with the platform's getopt_long:
// -k FILE, -e, -d, -o NAME, -n, -f, -q, -h and -V, each with its long form,
// and on Windows /? alone; "--" ends them, and after the first name nothing
// is an option.
#pragma once

#include "../system/platform.h"

// What the options ask for; without them, what the program always did.
struct Options {
    const name_char *key_file; // -k: the key is this file's first line; or null
    bool encrypt;              // -e: whatever the name says
    bool decrypt;              // -d: whatever the name says
    const name_char *output;   // -o: the one input's output name; "-" standard output; or null
    bool never_replace;        // -n
    bool always_replace;       // -f
    bool quiet;                // -q: no report lines and no "Done."
    bool help;                 // -h, --help
    bool version;              // -V, --version
};
extern Options options;

// Reads the options of argv into options; returns the index of the first
// name after them, or -1 when the options are refused, with why (a line for
// standard error, after the program's name) in why.
int read_options(int argc, name_char **argv, const char **why);

// Whether argument is spelled as the help (-h, --help, /?) or the version
// (-V, --version) is asked for: a key so spelled is refused, being most likely
// an option put after the name.
bool spelled_as_help(const name_char *argument);
bool spelled_as_version(const name_char *argument);

// Whether name stands for standard input or output: "-".
bool is_standard_stream(const name_char *name);
// Whether the output is standard output: -o -, or standard input as the
// first name with no -o.
bool writes_standard_output(const name_char *first_name);
