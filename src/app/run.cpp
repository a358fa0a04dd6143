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
#include "command_line.h"
#include "end.h"
#include "help.h"
#include "input_start.h"
#include "options.h"
#include "run.h"
#include "stream.h"
#include "strong_stream.h"
#include "wrong_key.h"

int take_key_argument(const char *key) {
    size_t length = strlen(key);
    if (length > static_cast<size_t>(WORKING_KEY_LEN))
        length = WORKING_KEY_LEN;
    memcpy(key_buf, key, length);
    key_buf[length] = 0;
    return static_cast<int>(length);
}

static const char READ_ERROR[] = "Read error in the file.\n";
static const char WRITE_ERROR[] = "Error writing the file.\n";
static const char SYSTEM_ERROR[] = "Error in the system, not in the file.\n";

// Flushed at once: an interrupt ends the process without flushing, and a
// redirected report must tell a script every file that was begun.
static void print_report(const name_char *in_name, const name_char *out_name, Direction direction) {
    if (options.quiet)
        return;
    print_named(messages(), "Input  file : \"", in_name, "\"\n");
    print_named(messages(), "Output file : \"", out_name, "\"\n");
    fputs(direction == DECRYPT ? "Decrypting ...\n" : "Encrypting ...\n", messages());
    fflush(messages());
}

// The transformed bytes go to standard output: asked with -o -, or for
// standard input as the input with no -o.
static bool to_standard_output = false;

// The output name of the file the run is at, which the cause line may name,
// and whether the file is of the strong format.
static name_char out_name[NAME_BUF_SIZE];
static bool strong_file = false;

// What the files of a run ask for: to encrypt any, and which formats.
struct RunAsks {
    bool encrypts, strong, kmr;
};
// The formats the key was made ready for.
static RunAsks keys_made = {};

// Forms the file's output name, direction and format, and gives the cause
// line both names. False when the output's name does not fit.
static bool name_output(const name_char *in_name, Direction *direction) {
    memset(out_name, 0, NAME_BUF_SIZE * sizeof *out_name);
    bool fits = output_name_of(in_name, out_name, direction, &strong_file);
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

// Opened before its output is named: the name of a file that begins as a
// strong file does depends on its first bytes, which a FIFO gives only once.
static bool open_input(const name_char *name) {
    name_files(name, nullptr);
    in_fd = is_standard_stream(name) ? file_open_standard_input() : file_open_input(name);
    if (in_fd == -1)
        note_cause(INPUT_FILE);
    input_opened(name);
    return in_fd != -1;
}

static int failed(const char *message) {
    file_failed(message);
    return 3;
}

// An existing output kept, as -n or the answer asked: a failure of its own.
static int kept() {
    note_cause(OUTPUT_FILE, "kept, as asked");
    return failed("Not replaced.\n");
}

// Asks the person whether the existing output may be replaced, unless -f
// answered already.
static bool may_replace() {
    if (options.always_replace)
        return true;
    print_named(to_person(), "\"", out_name, "\" exists. Replace it? [y/N] ");
    fflush(to_person());
    if (answer_is_yes())
        return true;
    kept();
    return false;
}

// What the output's check or open found under its name, for standard output
// nothing to check.
static bool output_usable(OutputSeen *seen) {
    return to_standard_output || output_check(out_name, in_fd, seen);
}

// For a person at the terminal, before the key is typed: a file that cannot
// be read or whose output cannot be written is said, and otherwise its report
// shows, with a question when the output would replace a file; what is under
// the output's name is noted in seen. False for a file that is not to be
// transformed. The input of a run's only file stays open; of several, a FIFO
// or a device is opened only at its turn, as its data would not wait for a
// second open.
static bool ready_for_key(const name_char *in_name, bool keep_open, OutputSeen *seen) {
    const bool opened = keep_open || !file_is_stream(in_name);
    if (opened && !open_input(in_name)) {
        failed(READ_ERROR);
        return false;
    }
    Direction direction;
    bool fits = name_output(in_name, &direction);
    if (!name_fits_or_noted(fits) || !output_usable(seen)) {
        failed(WRITE_ERROR);
        return false;
    }
    if (!keep_open)
        file_done();
    print_report(in_name, out_name, direction);
    // a file kept is closed; -n keeps whatever exists, as with a given key
    if (to_standard_output)
        return true;
    if (options.never_replace && seen->existed) {
        kept();
        return false;
    }
    return !file_is_plain(out_name) || may_replace();
}

// Whether the key was typed by a person, who is asked rather than warned.
static bool person_typed = false;

// What the file the run is at is judged by, when it is decrypted.
static const Beginning *judge = nullptr;

static bool check_first_block(const unsigned char *bytes, int count, int64_t length) {
    return may_write_decrypted(judge, out_name, person_typed, bytes, count, length);
}

// Transforms one file as a run of its own, with its own report and result;
// returns its status. The input may have been opened already; seen is what
// a person was asked about, or null. An interrupt held back while the last
// output took its place ends the run here, before another file is opened.
static int transform(const name_char *in_name, bool show_report, const OutputSeen *seen) {
    interrupts_hold(false);
    if (in_fd == -1 && !open_input(in_name))
        return failed(READ_ERROR);
    Direction direction;
    bool fits = name_output(in_name, &direction);
    if (strong_file ? !keys_made.strong : !keys_made.kmr) { // a file changed since it was named
        note_cause(INPUT_FILE, "its format changed while the run was under way");
        return failed(READ_ERROR);
    }
    // -n: an output that exists, or appears by the end, is kept
    static const OutputSeen nothing = {};
    if (options.never_replace && !to_standard_output && seen == nullptr) {
        if (file_exists(out_name))
            return kept();
        seen = &nothing;
    }
    if (!name_fits_or_noted(fits) ||
        !(to_standard_output ? output_open_standard() : output_open(out_name, in_fd, seen)))
        return failed(WRITE_ERROR);
    if (show_report)
        print_report(in_name, out_name, direction);
    judge = judge_of(in_name, to_standard_output ? nullptr : out_name);
    StreamEnd streamed = strong_file
                             ? strong_stream_file(direction, person_typed)
                             : stream_file(direction, beginning_needs(judge), check_first_block);
    if (streamed == NOT_WRITTEN) {
        file_failed("Not written.\n");
        return 2; // a key error, the file's own
    }
    if (streamed == KEY_REFUSED) {
        file_failed("Key error.\n");
        return 2;
    }
    if (streamed == SYSTEM_FAILED)
        return failed(SYSTEM_ERROR);
    if (streamed != STREAMED)
        return failed(streamed == READ_FAILED ? READ_ERROR : WRITE_ERROR);
    stop_if_interrupted();
    if (!output_complete())
        return failed(WRITE_ERROR);
    file_done();
    if (output_is_terminal() && !options.quiet)
        fputs("Done.\n", messages());
    fflush(messages());
    return 0;
}

// Command lines that would do something other than what was meant: the
// usage, and why on standard error.
static int refuse(const name_char *name, const char *why) {
    print_usage();
    fflush(messages());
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

// A FIFO whose format is known only once it is read asks for both.
static void add_asks(const name_char *in_name, RunAsks *asks) {
    Direction direction = ENCRYPT;
    bool strong = false;
    output_name_of(in_name, out_name, &direction, &strong);
    const bool unknown = beginning_unknown(in_name);
    asks->encrypts = asks->encrypts || direction == ENCRYPT || unknown;
    asks->strong = asks->strong || strong || unknown;
    asks->kmr = asks->kmr || !strong || unknown;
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

// Where the key comes from when it is not an argument: a key file (-k), the
// terminal when standard input carries the file, or else standard input.
// The key file's line, or a failure to open it, is read here.
static int key_from_elsewhere(const name_char *first) {
    if (options.key_file != nullptr) {
        name_files(options.key_file, nullptr);
        int fd = file_open_input(options.key_file);
        if (fd == -1) {
            note_cause(INPUT_FILE);
            return 0;
        }
        int key_len = read_key_file(fd);
        file_close(fd);
        // after a failed read, whose cause stands
        if (key_len < 1)
            note_cause(INPUT_FILE, key_len == 0 ? "the key file's first line is empty"
                                                : "the key file is empty");
        return key_len < 0 ? 0 : key_len;
    }
    if (is_standard_stream(first) && !key_from_terminal()) {
        note_cause(THE_KEY, "standard input is the file, and there is no terminal for the key");
        return 0;
    }
    return -1; // read at the prompt
}

// The files of the run are names[0..count-1]; key_len is the key's length
// when it was given or read from a key file, or -1 when it is read at the
// prompt. A person at the terminal (the key typed) sees each file's report
// and answers its question before typing the key; a file kept or unusable
// then is skipped. The key is read once for all files. A piped or given key
// sees one file after the other as a run of its own. The status is the
// highest of the files'. The strong files keep the key as their passphrase,
// its text in UTF-8 (from_argument: it was the key argument); the .kmr files
// make the working key of it, in the code page as always.
static int run_files(int count, name_char **names, int key_len, bool from_argument) {
    if (key_len == 0)
        fail_key(0);
    const bool person = key_len < 0 && key_is_typed();
    person_typed = person;
    // What a person was asked about, a file each, for the rest of the run.
    static OutputSeen *seen = nullptr;
    seen = person ? static_cast<OutputSeen *>(calloc(count, sizeof *seen)) : nullptr;
    if (person && seen == nullptr)
        fail_exit(WRITE_ERROR, 3);
    int status = 0;
    int pending = 0;
    RunAsks asks = {};
    for (int i = 0; i < count; i++) {
        if (person && !ready_for_key(names[i], count == 1, &seen[i])) {
            names[i] = nullptr; // settled before the key: skipped
            status = 3;
            continue;
        }
        pending++;
        add_asks(names[i], &asks);
    }
    if (pending == 0)
        return status;
    if (asks.strong)
        keys_as_utf8();
    if (key_len < 0 && asks.strong)
        keep_key_hidden(); // until the strong format has judged it
    if (key_len < 0)
        key_len = prompt_hidden_key(person && asks.encrypts, options.quiet);
    if (key_len < 1)
        fail_key(status);
    if (asks.strong)
        keep_passphrase(key_buf, key_len);
    if (asks.strong && asks.kmr && (person || from_argument) &&
        (key_len = key_in_code_page(key_buf, key_len, person)) < 1)
        fail_key(status);
    if (asks.kmr)
        prepare_working_key(key_len);
    else
        wipe(key_buf, sizeof key_buf);
    keys_made = asks;
    interrupts_take_over(clean_up);
    for (int i = 0; i < count; i++) {
        if (names[i] == nullptr)
            continue;
        int file_status = transform(names[i], !person || count > 1, person ? &seen[i] : nullptr);
        status = file_status > status ? file_status : status;
    }
    return status;
}

// The names after the options, argv[first..argc-1]: files, and the key when
// the second of two names no file.
static int run_names(int argc, name_char **argv, int first) {
    const int count = argc - first;
    name_char **names = argv + first;
    const bool several = count >= 2 && all_exist(count, names);
    const bool key_argument = count == 2 && !several;
    decide_wait_at_end(key_argument || options.key_file != nullptr);
    const name_char *named;
    const char *why = refusal(count, names, several, &named);
    if (why != nullptr)
        return refuse(named, why);
    if (to_standard_output) // nothing else goes there
        messages_to_standard_error();
    keep_process_private();
    if (key_argument) {
        RunAsks asks = {};
        add_asks(names[0], &asks);
        if (asks.strong)
            keys_as_utf8();
        const char *key = key_argument_bytes(names[1]);
        int key_len = key != nullptr ? take_key_argument(key) : 0;
        if (key != nullptr && key_len == 0)
            note_cause(THE_KEY, "the key argument is empty");
        hide_key_argument(argv, first + 1);
        fail_exit(nullptr, run_files(1, names, key_len, true));
    }
    fail_exit(nullptr, run_files(count, names, key_from_elsewhere(names[0]), false));
}

// The wait at the end is decided here for what ends before the names are
// read, and again once the key's place is known.
int run(int argc, name_char **argv) {
    decide_wait_at_end(false);
    if (argc <= 1) {
        print_usage();
        if (waits_at_end()) // a double click
            print_start_hint();
        wait_at_end(1);
        return 1;
    }
    // One argument that names a file is that file, whatever it is spelled as.
    OptionRefusal refused;
    int first = argc == 2 && file_exists(argv[1]) ? 1 : read_options(argc, argv, &refused);
    if (first < 0)
        return refuse(refused.option, refused.why);
    if (options.help || options.version) {
        options.help ? print_help() : print_version();
        wait_at_end(0);
        return 0;
    }
    to_standard_output = writes_standard_output(first < argc ? argv[first] : nullptr);
    return run_names(argc, argv, first);
}
