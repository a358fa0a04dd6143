#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../cipher/cipher.h"
#include "../console/console.h"
#include "../console/window.h"
#include "../output/output.h"
#include "../output/output_name.h"
#include "../report/cause.h"
#include "../report/names.h"
#include "../report/screen.h"
#include "../system/code_page.h"
#include "../system/files.h"
#include "../system/interrupts.h"
#include "../system/privacy.h"
#include "end.h"
#include "run.h"
#include "stream.h"
#include "wrong_key.h"

int take_key_argument(const char *key) {
    size_t length = strlen(key);
    if (length > static_cast<size_t>(WORKING_KEY_LEN))
        length = WORKING_KEY_LEN;
    memcpy(key_buf, key, length);
    key_buf[length] = 0;
    return static_cast<int>(length);
}

static void print_usage() {
    printf("Xaltep v1.1 - Encrypts and decrypts a binary file with the Vigenere cipher.\n");
    printf("Usage: %s [filename.ext[.kmr]] [\"key\"]\n", PROGRAM_NAME);
}

static void print_help() {
    print_usage();
    printf("\n"
           "The key is the second argument, quoted if it holds spaces, or else the first\n"
           "line of standard input: typed at the prompt, where it does not show, and\n"
           "asked for twice to encrypt, or piped in. Two or more existing files are all\n"
           "transformed, with one key from standard input.\n"
           "A name ending in .kmr (in any case) is decrypted into the name without it;\n"
           "any other name is encrypted into the name with .kmr added. An existing\n"
           "output is replaced: when the key is typed, only after a question.\n"
           "Exit status: 0 done, 1 usage shown, 2 key error, 3 file error.\n"
           "%s\n"
           "Weak cipher: anyone who has the encrypted file and can guess its first few\n"
           "bytes (every PDF begins with %%PDF-1.4) can compute the key from them, so\n"
           "never use as the key a password you use anywhere else.\n",
           MORE_HELP);
}

static bool is_option(const name_char *argument, const char *option) {
    for (; *option != 0; argument++, option++)
        if (*argument != static_cast<name_char>(*option))
            return false;
    return *argument == 0;
}

// --help, -h (and /? on Windows) or --version as the only argument, when no
// file has that name; false for any other argument.
static bool answered_option(const name_char *argument) {
    const bool help = is_option(argument, "--help") || is_option(argument, "-h") ||
                      (SLASH_QUESTION_HELP && is_option(argument, "/?"));
    const bool version = is_option(argument, "--version");
    if ((!help && !version) || file_exists(argument))
        return false;
    if (help)
        print_help();
    else
        printf("%s 1.1\n", PROGRAM_NAME);
    return true;
}

static const char READ_ERROR[] = "Read error in the file.\n";
static const char WRITE_ERROR[] = "Error writing the file.\n";

// Flushed at once: an interrupt ends the process without flushing, and a
// redirected report must tell a script every file that was begun.
static void print_report(const name_char *in_name, const name_char *out_name, Direction direction) {
    print_named(stdout, "Input  file : \"", in_name, "\"\n");
    print_named(stdout, "Output file : \"", out_name, "\"\n");
    printf(direction == DECRYPT ? "Decrypting ...\n" : "Encrypting ...\n");
    fflush(stdout);
}

// The output name of the file the run is at, which the cause line may name.
static name_char out_name[NAME_BUF_SIZE];

// Forms the file's output name and direction, and gives the cause line both
// names. False when the output's name does not fit.
static bool name_output(const name_char *in_name, Direction *direction) {
    memset(out_name, 0, NAME_BUF_SIZE * sizeof *out_name);
    *direction = ENCRYPT;
    bool fits = form_output_name(in_name, out_name, NAME_BUF_SIZE, direction);
    name_files(in_name, out_name);
    forget_cause();
    return fits;
}

// The output can be opened only under a name that fits.
static bool name_fits_or_noted(bool name_fits) {
    if (!name_fits)
        note_cause(INPUT_FILE, "the output's name is too long");
    return name_fits;
}

static bool open_input(const name_char *name) {
    in_fd = file_open_input(name);
    if (in_fd == -1)
        note_cause(INPUT_FILE);
    return in_fd != -1;
}

static int failed(const char *message) {
    file_failed(message);
    return 3;
}

// Asks the person whether the existing output may be replaced; a file kept
// is a failure of its own.
static bool may_replace() {
    print_named(to_person(), "\"", out_name, "\" exists. Replace it? [y/N] ");
    fflush(to_person());
    if (answer_is_yes())
        return true;
    note_cause(OUTPUT_FILE, "kept, as asked");
    failed("Not replaced.\n");
    return false;
}

// For a person at the terminal, before the key is typed: a file that cannot
// be read or whose output cannot be written is said, and otherwise its report
// shows, with a question when the output would replace a file; what is under
// the output's name is noted in seen. False for a file that is not to be
// transformed. The input of a run's only file stays open; of several, a FIFO
// or a device is opened only at its turn, as its data would not wait for a
// second open.
static bool ready_for_key(const name_char *in_name, bool keep_open, OutputSeen *seen) {
    Direction direction;
    bool fits = name_output(in_name, &direction);
    const bool opened = keep_open || !file_is_stream(in_name);
    if (opened && !open_input(in_name)) {
        failed(READ_ERROR);
        return false;
    }
    if (!name_fits_or_noted(fits) || !output_check(out_name, in_fd, seen)) {
        failed(WRITE_ERROR);
        return false;
    }
    if (!keep_open)
        file_done();
    print_report(in_name, out_name, direction);
    return !file_is_plain(out_name) || may_replace(); // a file kept is closed
}

// Whether the key was typed by a person, who is asked rather than warned.
static bool person_typed = false;

static bool check_first_block(const unsigned char *bytes, int count, int64_t length) {
    return may_write_decrypted(out_name, person_typed, bytes, count, length);
}

// Transforms one file as a run of its own, with its own report and result;
// returns its status. The input may have been opened already; seen is what
// a person was asked about, or null. An interrupt held back while the last
// output took its place ends the run here, before another file is opened.
static int transform(const name_char *in_name, bool show_report, const OutputSeen *seen) {
    interrupts_hold(false);
    Direction direction;
    bool fits = name_output(in_name, &direction);
    if (in_fd == -1 && !open_input(in_name))
        return failed(READ_ERROR);
    if (!name_fits_or_noted(fits) || !output_open(out_name, in_fd, seen))
        return failed(WRITE_ERROR);
    if (show_report)
        print_report(in_name, out_name, direction);
    StreamEnd streamed = stream_file(direction, check_first_block);
    if (streamed == NOT_WRITTEN) {
        file_failed("Not written.\n");
        return 2; // a key error, the file's own
    }
    if (streamed != STREAMED)
        return failed(streamed == READ_FAILED ? READ_ERROR : WRITE_ERROR);
    stop_if_interrupted();
    if (!output_complete())
        return failed(WRITE_ERROR);
    file_done();
    if (output_is_terminal())
        printf("Done.\n");
    fflush(stdout);
    return 0;
}

// Two or more arguments that all name existing files or folders are all
// inputs; a wildcard or a selection dropped in Explorer gives such a list.
static bool all_exist(int count, name_char **names) {
    for (int i = 0; i < count; i++)
        if (!file_exists(names[i]))
            return false;
    return true;
}

// The input that one file's output would be: it would be replaced before
// its own turn, or after it was read. Null when there is none.
static const name_char *output_among_inputs(int count, name_char **names) {
    for (int i = 0; i < count; i++) {
        Direction direction;
        if (!form_output_name(names[i], out_name, NAME_BUF_SIZE, &direction) ||
            !file_exists(out_name))
            continue;
        for (int j = 0; j < count; j++)
            if (j != i && files_same(out_name, names[j]))
                return names[j];
    }
    return nullptr;
}

static bool same_name(const name_char *a, const name_char *b) {
    for (; *a != 0 && *a == *b; a++, b++) {
    }
    return *a == *b;
}

// An output that two inputs would write, one after the other: only the last
// one's bytes would remain. Null when there is none; the name is in out_name.
static const name_char *output_of_two(int count, name_char **names) {
    static name_char other[NAME_BUF_SIZE];
    for (int i = 0; i < count; i++) {
        Direction direction;
        if (!form_output_name(names[i], other, NAME_BUF_SIZE, &direction))
            continue;
        for (int j = i + 1; j < count; j++)
            if (form_output_name(names[j], out_name, NAME_BUF_SIZE, &direction) &&
                (same_name(other, out_name) || files_same(other, out_name)))
                return out_name;
    }
    return nullptr;
}

// Command lines that would do something other than what was meant: the
// usage, and why on standard error.
static int refuse(const name_char *name, const char *why) {
    print_usage();
    fflush(stdout);
    if (name == nullptr) {
        fprintf(stderr, "%s: %s\n", PROGRAM_NAME, why);
    } else {
        char prefix[32], line[160];
        snprintf(prefix, sizeof prefix, "%s: ", PROGRAM_NAME);
        snprintf(line, sizeof line, ": %s\n", why);
        print_named(stderr, prefix, name, line);
    }
    wait_at_end(1);
    return 1;
}

static bool encrypts(const name_char *in_name) {
    Direction direction = ENCRYPT;
    form_output_name(in_name, out_name, NAME_BUF_SIZE, &direction);
    return direction == ENCRYPT;
}

// No key, or one a code page would have changed: a key error, which ends the
// run with the highest status so far.
[[noreturn]] static void fail_key(int status) {
    static char phrase[80];
    if (refused_code_page() != 0) {
        snprintf(phrase, sizeof phrase, "the key has letters that code page %u cannot hold",
                 refused_code_page());
        note_cause(THE_KEY, phrase);
    }
    fail_exit("Key error.\n", status > 2 ? status : 2);
}

// The files of the run are names[0..count-1]; key_len is the key argument's
// length, or -1 when the key is read from standard input. A person at the
// terminal (no key argument, standard input the terminal) sees each file's
// report and answers its question before typing the key; a file kept or
// unusable then is skipped. The key is read once for all files. A piped or
// given key sees one file after the other as a run of its own. The status is
// the highest of the files'.
static int run_files(int count, name_char **names, int key_len) {
    const bool person = key_len < 0 && key_is_typed();
    person_typed = person;
    OutputSeen *seen = person ? static_cast<OutputSeen *>(calloc(count, sizeof *seen)) : nullptr;
    if (person && seen == nullptr)
        fail_exit(WRITE_ERROR, 3);
    int status = 0;
    int pending = 0;
    bool encrypting = false;
    for (int i = 0; i < count; i++) {
        if (person && !ready_for_key(names[i], count == 1, &seen[i])) {
            names[i] = nullptr; // settled before the key: skipped
            status = 3;
            continue;
        }
        pending++;
        encrypting = encrypting || encrypts(names[i]);
    }
    if (pending == 0)
        return status;
    if (key_len < 0)
        key_len = prompt_hidden_key(person && encrypting);
    if (key_len < 1)
        fail_key(status);
    prepare_working_key(key_len);
    interrupts_take_over(clean_up);
    for (int i = 0; i < count; i++) {
        if (names[i] == nullptr)
            continue;
        int file_status = transform(names[i], !person || count > 1, person ? &seen[i] : nullptr);
        status = file_status > status ? file_status : status;
    }
    free(seen);
    return status;
}

int run(int argc, name_char **argv) {
    const bool several = argc >= 3 && all_exist(argc - 1, argv + 1);
    decide_wait_at_end(argc == 3 && !several);
    if (argc <= 1) {
        print_usage();
        if (waits_at_end()) // a double click
            printf("Drop a file onto Xaltep.exe to encrypt or decrypt it, or run it from a\n"
                   "Command Prompt.\n");
        wait_at_end(1);
        return 1;
    }
    if (argc == 2 && answered_option(argv[1])) {
        wait_at_end(0);
        return 0;
    }
    if (argc >= 4 && !several)
        return refuse(nullptr,
                      "a key with spaces must be quoted, and several files take the key at the "
                      "prompt");
    const name_char *replaced = several ? output_among_inputs(argc - 1, argv + 1) : nullptr;
    if (replaced != nullptr)
        return refuse(replaced, "an input that another file's output would replace");
    const name_char *shared = several ? output_of_two(argc - 1, argv + 1) : nullptr;
    if (shared != nullptr)
        return refuse(shared, "the output of two of the inputs, which would replace each other");
    keep_process_private();
    if (argc == 3 && !several) {
        const char *key = key_argument_bytes(argv[2]);
        int key_len = key != nullptr ? take_key_argument(key) : 0;
        hide_key_argument(argv);
        fail_exit(nullptr, run_files(1, argv + 1, key_len));
    }
    fail_exit(nullptr, run_files(argc - 1, argv + 1, -1));
}
