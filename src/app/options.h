// The options before the file names: -k FILE, -e, -d, -o NAME, -n, -f, -q,
// -s, -r RECIPIENT, -R FILE, -i FILE, -a, -h and -V, each with its long form
// (any unambiguous beginning of it), --keygen and --public FILE, and
// on Windows /?, /h or /help alone; "--" ends them, and after the first name
// nothing is an option.
#pragma once

#include "../system/platform.h"

// A public-key option, -r, -R or -i (kind), with its value; they are kept in
// the order given, which is the order of the file's stanzas.
struct PublicKeyOption {
    char kind;
    const name_char *value;
};

// What the options ask for; without them, what the program always did.
struct Options {
    const name_char *key_file;    // -k: the key is this file's first line; or null
    bool encrypt;                 // -e: whatever the name says
    bool decrypt;                 // -d: whatever the name says
    const name_char *output;      // -o: the one input's output name; "-" standard output; or null
    bool never_replace;           // -n
    bool always_replace;          // -f
    bool quiet;                   // -q: no report lines and no "Done."
    bool strong;                  // -s: encrypt into the strong format (age)
    PublicKeyOption *public_keys; // -r, -R and -i, in order; null without them
    int public_key_count;
    bool recipients;            // some -r or -R: encrypt for public keys
    bool identities;            // some -i: decrypt with these secret keys
    bool armor;                 // -a: the strong format written armored
    bool keygen;                // --keygen: a new identity
    const name_char *public_of; // --public: the recipients of this identity file
    bool help;                  // -h, --help
    bool version;               // -V, --version
};
extern Options options;

// Room for a refused option as the refusal shows it; a longer one is cut.
constexpr int OPTION_SHOWN = 64;

// Why the options are refused: a line for standard error, and the option as
// typed, which the line speaks of: "-x" for a letter of a group, a long
// option up to its "=".
struct OptionRefusal {
    const char *why;
    name_char option[OPTION_SHOWN];
};

// Reads the options of argv[1..argc-1] into options; returns the index of
// the first name after them, or -1 when they are refused, with why in
// refused. Keeps nothing between calls but options, whose values point into
// argv.
int read_options(int argc, name_char *const *argv, OptionRefusal *refused);

// Whether argument is spelled as one of the options, with or without its
// value (-k, -q, --force, --key-file=NAME, /? ...): a key so spelled is
// refused, being most likely an option put after the name. A group of
// letters (-eq) or a letter with its value (-kNAME) is not: a key that only
// begins with a dash stays a key.
bool spelled_as_option(const name_char *argument);

// Whether name stands for standard input or output: "-".
bool is_standard_stream(const name_char *name);
// Whether the output is standard output: -o -, or standard input as the
// first name with no -o.
bool writes_standard_output(const name_char *first_name);
