#include "options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>

Options options;

static const char SHORT_OPTIONS[] = "+k:edo:nfqhV";
static const struct option LONG_OPTIONS[] = {
    {"key-file", required_argument, nullptr, 'k'}, {"encrypt", no_argument, nullptr, 'e'},
    {"decrypt", no_argument, nullptr, 'd'},        {"output", required_argument, nullptr, 'o'},
    {"no-clobber", no_argument, nullptr, 'n'},     {"force", no_argument, nullptr, 'f'},
    {"quiet", no_argument, nullptr, 'q'},          {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},        {nullptr, 0, nullptr, 0}};

// getopt_long reads bytes; on Windows the names are wide. It is handed each
// argument with every character outside ASCII as one '?', so that an
// option's value found at an offset into its argument is at the same offset
// in the wide argument, which is the name taken.
// They live as long as the process: getopt keeps pointers into them.
static char **narrow_arguments(int argc, name_char **argv) {
    static char **narrow = nullptr;
    narrow = static_cast<char **>(calloc(static_cast<size_t>(argc) + 1, sizeof *narrow));
    for (int i = 0; narrow != nullptr && i < argc; i++) {
        size_t length = 0;
        while (argv[i][length] != 0)
            length++;
        narrow[i] = static_cast<char *>(malloc(length + 1));
        if (narrow[i] == nullptr)
            return nullptr;
        for (size_t j = 0; j <= length; j++) {
            unsigned long c = static_cast<unsigned long>(argv[i][j]);
            narrow[i][j] = c < 0x80 ? static_cast<char>(c) : '?';
        }
    }
    return narrow;
}

// The wide value of an option whose narrow value getopt found at optarg.
static const name_char *value_of(char **narrow, int argc, name_char **argv) {
    for (int i = 0; i < argc; i++) {
        size_t length = strlen(narrow[i]);
        if (optarg >= narrow[i] && optarg <= narrow[i] + length)
            return argv[i] + (optarg - narrow[i]);
    }
    return nullptr;
}

static char why_buf[160];

// The option getopt refused, as typed.
static const char *refused(char **narrow, int optopt_seen) {
    const char *typed = narrow[optind - 1];
    if (optopt_seen != 0 && typed[0] == '-' && typed[1] != '-')
        snprintf(why_buf, sizeof why_buf, "-%c: no such option, or its value is missing",
                 optopt_seen);
    else
        snprintf(why_buf, sizeof why_buf, "%.100s: no such option, or its value is missing", typed);
    return why_buf;
}

static bool take(int option, const name_char *value) {
    switch (option) {
    case 'k':
        options.key_file = value;
        return true;
    case 'e':
        options.encrypt = true;
        return true;
    case 'd':
        options.decrypt = true;
        return true;
    case 'o':
        options.output = value;
        return true;
    case 'n':
        options.never_replace = true;
        return true;
    case 'f':
        options.always_replace = true;
        return true;
    case 'q':
        options.quiet = true;
        return true;
    case 'h':
        options.help = true;
        return true;
    case 'V':
        options.version = true;
        return true;
    default:
        return false;
    }
}

static bool spelled(const name_char *argument, const char *spelling) {
    for (; *spelling != 0; argument++, spelling++)
        if (*argument != static_cast<name_char>(*spelling))
            return false;
    return *argument == 0;
}

int read_options(int argc, name_char **argv, const char **why) {
    options = Options{};
    // Windows' own commands take /? alone for their help.
    if (SLASH_QUESTION_HELP && argc == 2 && spelled(argv[1], "/?")) {
        options.help = true;
        return argc;
    }
    char **narrow = narrow_arguments(argc, argv);
    if (narrow == nullptr) {
        *why = "no memory for the command line";
        return -1;
    }
    opterr = 0; // the refusal is said as every other
    int option;
    while ((option = getopt_long(argc, narrow, SHORT_OPTIONS, LONG_OPTIONS, nullptr)) != -1) {
        const name_char *value = optarg != nullptr ? value_of(narrow, argc, argv) : nullptr;
        if (!take(option, value)) {
            *why = refused(narrow, optopt);
            return -1;
        }
    }
    return optind;
}

bool spelled_as_help(const name_char *argument) {
    return spelled(argument, "-h") || spelled(argument, "--help") || spelled(argument, "/?");
}

bool spelled_as_version(const name_char *argument) {
    return spelled(argument, "-V") || spelled(argument, "--version");
}

bool is_standard_stream(const name_char *name) {
    return spelled(name, "-");
}

bool writes_standard_output(const name_char *first_name) {
    if (options.output != nullptr)
        return is_standard_stream(options.output);
    return first_name != nullptr && is_standard_stream(first_name);
}
