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
#include "../system/files.h"
#include "../system/interrupts.h"
#include "../system/key_place.h"
#include "../system/privacy.h"
#include "command_line.h"
#include "end.h"
#include "help.h"
#include "key_source.h"
#include "keygen.h"
#include "options.h"
#include "plan.h"
#include "public_keys.h"
#include "run.h"
#include "stream.h"
#include "strong_stream.h"
#include "wrong_key.h"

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

// The plan of the file the run is at.
static const FilePlan *at = nullptr;

// The file's turn, or its look before the key: the cause line speaks of its
// names from here.
static void name_plan(const FilePlan *plan) {
    at = plan;
    name_files(plan->in_name, plan->out_name);
    forget_cause();
}

// The output can be opened only under a name that fits.
static bool name_fits_or_noted() {
    if (at->out_name == nullptr)
        note_cause(INPUT_FILE, "the output's name is too long");
    return at->out_name != nullptr;
}

// The input, open from its look or opened now, becomes the run's.
static bool open_input(FilePlan *plan) {
    if (!open_planned_input(plan))
        return false;
    input_turn(plan);
    return true;
}

static int failed(const char *message) {
    file_failed(message);
    return 3;
}

// What the look at the input found before any key, said as the same failure
// met at its turn would be: its status. An input that was opened is closed.
static int said_found(FilePlan *plan) {
    if (plan->fd != -1)
        input_turn(plan);
    note_saved_cause(plan->cause);
    return failed(READ_ERROR);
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
    print_named(to_person(), "\"", at->out_name, "\" exists. Replace it? [y/N] ");
    fflush(to_person());
    if (answer_is_yes())
        return true;
    kept();
    return false;
}

// What the output's check or open found under its name, for standard output
// nothing to check.
static bool output_usable(OutputSeen *seen) {
    return to_standard_output || output_check(at->out_name, in_fd, seen);
}

// For a person at the terminal, before the key is typed: a file that cannot
// be read or whose output cannot be written is said, and otherwise its report
// shows, with a question when the output would replace a file; what is under
// the output's name is noted in seen. 0 for a file to be transformed, else
// its status. The input stays open for its turn; a FIFO or a device not yet
// looked at is opened only at its turn when there are several files, as its
// data would not wait.
static int ready_for_key(FilePlan *plan, bool only_file, OutputSeen *seen) {
    name_plan(plan);
    if (plan->found != LOOKED_FINE && plan->fd == -1)
        return said_found(plan); // it could not be opened
    const bool opened = only_file || plan->fd != -1 || !file_is_stream(plan->in_name);
    if (opened && !open_input(plan))
        return failed(READ_ERROR);
    if (!name_fits_or_noted() || !output_usable(seen))
        return failed(WRITE_ERROR);
    if (opened)
        input_back(plan);
    print_report(plan->in_name, plan->out_name, plan->direction);
    if (plan->found != LOOKED_FINE)
        return said_found(plan);
    // a file kept is closed; -n keeps whatever exists, as with a given key
    if (to_standard_output)
        return 0;
    if (options.never_replace && seen->existed)
        return kept();
    return !file_is_plain(plan->out_name) || may_replace() ? 0 : 3;
}

// Whether the key was typed by a person, who is asked rather than warned.
static bool person_typed = false;

// What the file the run is at is judged by, when it is decrypted.
static const Beginning *judge = nullptr;

static bool check_first_block(const unsigned char *bytes, int count, int64_t length) {
    return may_write_decrypted(judge, at->out_name, person_typed, bytes, count, length);
}

// Transforms one file as a run of its own, with its own report and result;
// returns its status. seen is what a person was asked about, or null. An
// interrupt held back while the last output took its place ends the run
// here, before another file is opened.
static int transform(FilePlan *plan, bool show_report, const OutputSeen *seen) {
    interrupts_hold(false);
    name_plan(plan);
    if (plan->found != LOOKED_FINE && plan->fd == -1)
        return said_found(plan); // it could not be opened
    if (!open_input(plan))
        return failed(READ_ERROR);
    if (!name_fits_or_noted())
        return failed(WRITE_ERROR);
    // what the look found is said after the report, as what the input's
    // reading finds
    if (plan->found != LOOKED_FINE) {
        if (show_report)
            print_report(plan->in_name, plan->out_name, plan->direction);
        return said_found(plan);
    }
    // -n: an output that exists, or appears by the end, is kept
    static const OutputSeen nothing = {};
    if (options.never_replace && !to_standard_output && seen == nullptr) {
        if (file_exists(plan->out_name))
            return kept();
        seen = &nothing;
    }
    if (!(to_standard_output ? output_open_standard() : output_open(plan->out_name, in_fd, seen)))
        return failed(WRITE_ERROR);
    if (show_report)
        print_report(plan->in_name, plan->out_name, plan->direction);
    judge = judge_of(plan->in_name, to_standard_output ? nullptr : plan->out_name);
    StreamEnd streamed =
        plan->format == STRONG_FORMAT
            ? strong_stream_file(plan->direction, plan->keys, person_typed)
            : stream_file(plan->direction, beginning_needs(judge), check_first_block);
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

// What the files of a run ask for: to encrypt any, which formats take the
// passphrase, and secret keys. A file whose look found why it fails asks
// for nothing.
struct RunAsks {
    bool encrypts, strong, kmr, identities;
};

static void add_asks(const FilePlan &plan, RunAsks *asks) {
    if (plan.found != LOOKED_FINE)
        return;
    const bool passphrase = plan.keys == PASSPHRASE_KEY;
    asks->encrypts = asks->encrypts || (passphrase && plan.direction == ENCRYPT);
    asks->strong = asks->strong || (passphrase && plan.format == STRONG_FORMAT);
    asks->kmr = asks->kmr || plan.format == KMR_FORMAT;
    asks->identities = asks->identities || plan.keys == IDENTITY_KEYS;
}

// Whether a file of the run needs the passphrase (or the .kmr key), which
// is then taken or asked for.
static bool needs_passphrase(int count, const FilePlan *plans) {
    RunAsks asks = {};
    for (int i = 0; i < count; i++)
        add_asks(plans[i], &asks);
    return asks.strong || asks.kmr;
}

// A command line refused for what it names, with the cause noted.
static int refuse_noted() {
    print_usage();
    fflush(messages());
    print_cause();
    wait_at_end(1);
    return 1;
}

// Without -i, the default identity file opens a file made for public keys,
// when it exists; malformed, it ends the run as -i's would, before any
// output.
static void default_identities() {
    static name_char path[NAME_BUF_SIZE];
    if (options.identities || !default_identity_path(path, NAME_BUF_SIZE) || !file_exists(path))
        return;
    if (!read_identities(path))
        fail_exit(nullptr, refuse_noted());
}

// No key: a key error, which ends the run with the highest status so far.
[[noreturn]] static void fail_key(int status) {
    fail_exit("Key error.\n", status > 2 ? status : 2);
}

// The files of the run are plans[0..count-1]; the key was given (an
// argument, a key file) or is read at the prompt. A person at the terminal
// (the key typed) sees each file's report and answers its question before
// typing the key; a file kept or unusable then is skipped. The key is read
// once for all files that need it, and made ready for the formats they
// have. A piped or given key sees one file after the other as a run of its
// own. The status is the highest of the files'.
static int run_files(int count, FilePlan *plans, KeyPlace key) {
    if (key == KEY_NONE)
        fail_key(0);
    const bool person = (key == KEY_AT_PROMPT || key == KEY_NOT_NEEDED) && key_is_typed();
    person_typed = person;
    // What a person was asked about, a file each, for the rest of the run.
    static OutputSeen *seen = nullptr;
    seen = person ? static_cast<OutputSeen *>(calloc(count, sizeof *seen)) : nullptr;
    if (person && seen == nullptr)
        fail_exit(WRITE_ERROR, 3);
    int status = 0;
    RunAsks asks = {};
    for (int i = 0; i < count; i++) {
        int ready = person ? ready_for_key(&plans[i], count == 1, &seen[i]) : 0;
        if (ready != 0) {
            plans[i].in_name = nullptr; // settled before the key: skipped
            status = ready > status ? ready : status;
            continue;
        }
        add_asks(plans[i], &asks);
    }
    if (key == KEY_AT_PROMPT && asks.strong)
        keep_key_hidden(); // until the strong format has judged it
    if ((asks.strong || asks.kmr) &&
        !key_ready(KeyUse{asks.kmr, asks.strong}, person && asks.encrypts))
        fail_key(status);
    if (asks.identities)
        default_identities();
    interrupts_take_over(clean_up);
    for (int i = 0; i < count; i++) {
        if (plans[i].in_name == nullptr)
            continue;
        int file_status = transform(&plans[i], !person || count > 1, person ? &seen[i] : nullptr);
        status = file_status > status ? file_status : status;
    }
    return status;
}

// The names after the options, argv[first..argc-1]: files, and the key when
// the second of two names no file. Each file is planned once the command
// line is not refused, before any key is read.
static int run_names(int argc, name_char **argv, int first) {
    const int count = argc - first;
    name_char **names = argv + first;
    // with public keys, every name is a file's: no key is an argument
    const bool public_keys = options.public_key_count > 0;
    const bool several = public_keys || (count >= 2 && all_exist(count, names));
    const bool key_argument = count == 2 && !several;
    decide_wait_at_end(key_argument || options.key_file != nullptr);
    if (to_standard_output) // nothing else goes there, not even a refusal
        messages_to_standard_error();
    const name_char *named;
    const char *why = refusal(count, names, several, &named);
    if (why != nullptr)
        return refuse(named, why);
    keep_process_private();
    if ((options.recipients && !read_recipients()) ||
        (options.identities && !read_given_identities()))
        return refuse_noted();
    const int files = count - key_argument;
    // kept for the run, which may end on the usage path
    static FilePlan *plans = nullptr;
    plans = make_plans(files, names);
    why = plans != nullptr ? plans_refusal(files, plans, &named) : "no memory for the command line";
    if (why != nullptr)
        return refuse(named, why);
    if (key_argument) {
        const KeyPlace key = key_from_argument(names[1], plans[0].format == STRONG_FORMAT);
        hide_key_argument(argv, first + 1);
        fail_exit(nullptr, run_files(1, plans, key));
    }
    const KeyPlace key = needs_passphrase(files, plans)
                             ? key_from_elsewhere(is_standard_stream(names[0]))
                             : KEY_NOT_NEEDED;
    fail_exit(nullptr, run_files(files, plans, key));
}

// --keygen and --public: keys made or shown, no file transformed.
static int run_key_command(int names) {
    const char *why = options.keygen && options.public_of != nullptr
                          ? "--keygen and --public ask for two things"
                      : names > 0 ? "--keygen and --public take no file name"
                      : options.public_key_count > 0 || options.key_file != nullptr
                          ? "--keygen and --public take no other key"
                          : nullptr;
    if (why != nullptr)
        return refuse(nullptr, why);
    const int status = options.keygen ? make_key() : show_public_keys();
    wait_at_end(status);
    return status;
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
    if (options.keygen || options.public_of != nullptr)
        return run_key_command(argc - first);
    to_standard_output = writes_standard_output(first < argc ? argv[first] : nullptr);
    return run_names(argc, argv, first);
}
