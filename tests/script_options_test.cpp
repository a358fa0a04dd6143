// The options for scripts and pipes, before the names: a key file, the
// direction, an output of one's own choosing, standard input and output,
// never or always replace, quiet. Each case checks the bytes against the
// model, what goes to standard output and standard error, the status, and
// that nothing is written where the command line is refused.
#include <algorithm>
#include <filesystem>

#include "e2e_support.h"
#include "launcher.h"

using Names = std::vector<std::string>;

static const std::string PLAIN = "plain bytes\r\n\x1a\xff" + std::string(70000, 'x');

class ScriptOption : public Folder {};

// -k and --key-file: the key is the file's first line, by the rules of a
// piped key, and nothing is prompted.
TEST_F(ScriptOption, KeyFile) {
    write("a.txt", PLAIN);
    write("key.txt", "k3y\nsecond line\n");
    for (const Names &args : {Names{"-k", "key.txt", "a.txt"}, Names{"--key-file=key.txt", "a.txt"},
                              Names{"-kkey.txt", "a.txt"}}) {
        std::filesystem::remove(path("a.txt.kmr"));
        RunResult r = run_program(dir, args);
        EXPECT_EQ(r.status, 0) << args[0];
        EXPECT_EQ(r.out, report("a.txt", "a.txt.kmr", false)) << "no prompt";
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(read("a.txt.kmr") == model_encrypt(PLAIN, "k3y")) << args[0];
    }
    // A key file without a line end gives what the same key piped gives.
    write("bare", "k3y");
    std::filesystem::remove(path("a.txt.kmr"));
    ASSERT_EQ(run_program(dir, {"-k", "bare", "a.txt"}).status, 0);
    const std::string from_file = read("a.txt.kmr");
    std::filesystem::remove(path("a.txt.kmr"));
    ASSERT_EQ(run_program(dir, {"a.txt"}, "k3y").status, 0);
    EXPECT_TRUE(read("a.txt.kmr") == from_file);
    EXPECT_FALSE(from_file == model_encrypt(PLAIN, "k3y"));
}

// A key file that is missing, a folder, empty, or whose first line is empty:
// a key error with its cause, and never the key piped in instead.
TEST_F(ScriptOption, KeyFileThatGivesNoKeyIsAKeyError) {
    write("a.txt", PLAIN);
    write("empty", "");
    write("blank", "\nsecond line\n");
    std::filesystem::create_directory(path("folder"));
    struct Case {
        const char *key_file;
        std::string cause;
    };
    for (const Case &c :
         {Case{"missing.txt", system_cause("No such file or directory", FILE_NOT_FOUND)},
          Case{"folder", system_cause("Is a directory", ACCESS_DENIED)},
          Case{"empty", "the key file is empty"},
          Case{"blank", "the key file's first line is empty"}}) {
        RunResult r = run_program(dir, {"-k", c.key_file, "a.txt"}, "other\n");
        EXPECT_EQ(r.status, 2) << c.key_file;
        EXPECT_EQ(r.out, KEY_ERROR) << c.key_file;
        EXPECT_EQ(r.err, cause_line(c.key_file, c.cause));
        EXPECT_EQ(names_in(dir), (Names{"a.txt", "blank", "empty", "folder"})) << c.key_file;
    }
}

// An empty key argument: a key error that says so.
TEST_F(ScriptOption, EmptyKeyArgumentIsAKeyError) {
    write("a.txt", PLAIN);
    RunResult r = run_program(dir, {"a.txt", ""}, "other\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, KEY_ERROR);
    EXPECT_EQ(r.err, program_name() + ": the key argument is empty\n");
    EXPECT_EQ(names_in(dir), Names{"a.txt"});
}

// --key-file takes the next argument as its value, as -k does: a piped key is
// not read, and that argument is not a file to encrypt.
TEST_F(ScriptOption, KeyFileTakesTheNextArgument) {
    write("a.txt", PLAIN);
    write("k", "k3y\n");
    RunResult r = run_program(dir, {"--key-file", "k", "a.txt"}, "piped\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, report("a.txt", "a.txt.kmr", false));
    EXPECT_TRUE(read("a.txt.kmr") == model_encrypt(PLAIN, "k3y"));
    EXPECT_EQ(names_in(dir), (Names{"a.txt", "a.txt.kmr", "k"}));
}

// Each long option does what its letter does, in full and cut short: run
// with each spelling over the same files, the outcome is the one the option
// asks for.
struct LongOption {
    const char *name;
    Names options; // the spelling under test, before "a.txt"
    Names names;   // after the options
    int status;
    char written; // what a.txt.kmr holds after: 'o' the older bytes, 'e' or 'd' a.txt
                  // encrypted or decrypted
    std::string out;
};

class LongAndShort : public Folder, public ::testing::WithParamInterface<LongOption> {};

TEST_P(LongAndShort, SameOutcome) {
    const LongOption c = GetParam();
    write("a.txt", PLAIN);
    write("a.txt.kmr", "older");
    write("k", "k3y\n");
    Names args = c.options;
    args.insert(args.end(), c.names.begin(), c.names.end());
    RunResult r = run_program(dir, args, "piped\n");
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    const std::string key =
        c.options[0] == "-k" || c.options[0].rfind("--k", 0) == 0 ? "k3y" : "key";
    const std::string expected = c.written == 'e'   ? model_encrypt(PLAIN, key)
                                 : c.written == 'd' ? model_decrypt(PLAIN, key)
                                                    : "older";
    EXPECT_TRUE(read("a.txt.kmr") == expected) << c.written;
}

static const std::string REPORT_A = report("a.txt", "a.txt.kmr", false);
static const std::string REPORT_D = report("a.txt", "a.txt.kmr", true);
static const std::string KEPT = "Not replaced.\n";

INSTANTIATE_TEST_SUITE_P(
    Options, LongAndShort,
    ::testing::Values(
        LongOption{"N", {"-n"}, {"a.txt", "key"}, 3, 'o', KEPT},
        LongOption{"NoClobber", {"--no-clobber"}, {"a.txt", "key"}, 3, 'o', KEPT},
        LongOption{"No", {"--no"}, {"a.txt", "key"}, 3, 'o', KEPT},
        LongOption{"F", {"-f"}, {"a.txt", "key"}, 0, 'e', REPORT_A},
        LongOption{"Force", {"--force"}, {"a.txt", "key"}, 0, 'e', REPORT_A},
        LongOption{"Q", {"-q"}, {"a.txt", "key"}, 0, 'e', ""},
        LongOption{"Quiet", {"--quiet"}, {"a.txt", "key"}, 0, 'e', ""},
        LongOption{"K", {"-k", "k"}, {"a.txt"}, 0, 'e', REPORT_A},
        LongOption{"KeyFile", {"--key-file", "k"}, {"a.txt"}, 0, 'e', REPORT_A},
        LongOption{"KeyFileEquals", {"--key-file=k"}, {"a.txt"}, 0, 'e', REPORT_A},
        LongOption{"Key", {"--key", "k"}, {"a.txt"}, 0, 'e', REPORT_A},
        LongOption{"E", {"-e", "-o", "a.txt.kmr"}, {"a.txt", "key"}, 0, 'e', REPORT_A},
        LongOption{
            "Encrypt", {"--encrypt", "--output", "a.txt.kmr"}, {"a.txt", "key"}, 0, 'e', REPORT_A},
        LongOption{"EncOut", {"--enc", "--out=a.txt.kmr"}, {"a.txt", "key"}, 0, 'e', REPORT_A},
        LongOption{"D", {"-d", "-fo", "a.txt.kmr"}, {"a.txt", "key"}, 0, 'd', REPORT_D},
        LongOption{
            "Decrypt", {"--decrypt", "-fo", "a.txt.kmr"}, {"a.txt", "key"}, 0, 'd', REPORT_D},
        LongOption{"De", {"--de", "-fo", "a.txt.kmr"}, {"a.txt", "key"}, 0, 'd', REPORT_D}),
    [](const auto &info) { return std::string(info.param.name); });

// -e and -d: the direction whatever the name says; -o: the output's name.
TEST_F(ScriptOption, DirectionAndOutputName) {
    write("x.kmr", PLAIN);
    RunResult r = run_program(dir, {"-e", "x.kmr", "k"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, report("x.kmr", "x.kmr.kmr", false));
    EXPECT_TRUE(read("x.kmr.kmr") == model_encrypt(PLAIN, "k"));

    write("sealed", model_encrypt(PLAIN, "k"));
    r = run_program(dir, {"-d", "-o", "opened.bin", "sealed", "k"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, report("sealed", "opened.bin", true));
    EXPECT_TRUE(read("opened.bin") == PLAIN);

    r = run_program(dir, {"--output=copy.kmr", "x.kmr", "k"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, report("x.kmr", "copy.kmr", true)) << "the direction by the input's name";
    EXPECT_TRUE(read("copy.kmr") == model_decrypt(PLAIN, "k"));
}

// -o - writes to standard output, and the report goes to standard error, or
// nowhere with -q.
TEST_F(ScriptOption, StandardOutput) {
    write("a.txt", PLAIN);
    RunResult r = run_program(dir, {"-o", "-", "a.txt", "k"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.raw_out == model_encrypt(PLAIN, "k"));
    EXPECT_EQ(r.err, report("a.txt", "-", false));
    r = run_program(dir, {"-q", "-o", "-", "a.txt", "k"});
    EXPECT_TRUE(r.raw_out == model_encrypt(PLAIN, "k"));
    EXPECT_EQ(r.err, "");
    r = run_program(dir, {"-o", "-", "a.txt"}, "k\n");
    EXPECT_TRUE(r.raw_out == model_encrypt(PLAIN, "k"));
    EXPECT_EQ(r.err, "Enter the key: " + report("a.txt", "-", false)) << "the prompt too";
    r = run_program(dir, {"-q", "-o", "-", "a.txt"}, "k\n");
    EXPECT_TRUE(r.raw_out == model_encrypt(PLAIN, "k"));
    EXPECT_EQ(r.err, "") << "no prompt with -q";
    r = run_program(dir, {"-o", "-", "missing.txt", "k"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.raw_out, "");
    EXPECT_EQ(r.err,
              READ_ERROR + cause_line("missing.txt", system_cause("No such file or directory", 2)));
    EXPECT_EQ(names_in(dir), Names{"a.txt"});
}

// - as the input: standard input, to standard output unless -o names
// another; the key from -k or the command line, never standard input.
TEST_F(ScriptOption, StandardInput) {
    write("key.txt", "k3y\n");
    RunResult r = run_program(dir, {"-e", "-k", "key.txt", "-"}, PLAIN);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.raw_out == model_encrypt(PLAIN, "k3y"));
    EXPECT_EQ(r.err, report("-", "-", false));
    r = run_program(dir, {"-dq", "-", "k3y"}, model_encrypt(PLAIN, "k3y"));
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.raw_out == PLAIN);
    EXPECT_EQ(r.err, "");
    r = run_program(dir, {"-e", "-o", "piped.kmr", "-", "k3y"}, PLAIN);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, report("-", "piped.kmr", false));
    EXPECT_TRUE(read("piped.kmr") == model_encrypt(PLAIN, "k3y"));
}

// -n keeps an existing output, as a failure of that file's, and the others
// go on; -q leaves the report lines and a piped key's prompt out, not the
// failures.
TEST_F(ScriptOption, NeverReplaceAndQuiet) {
    write("a.txt", PLAIN);
    write("a.txt.kmr", "older");
    write("b.txt", "second");
    RunResult r = run_program(dir, {"-n", "a.txt", "b.txt"}, "k\n");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "Enter the key: Not replaced.\n" + report("b.txt", "b.txt.kmr", false));
    EXPECT_EQ(r.err, cause_line("a.txt.kmr", "kept, as asked"));
    EXPECT_EQ(read("a.txt.kmr"), "older");
    EXPECT_TRUE(read("b.txt.kmr") == model_encrypt("second", "k"));

    std::filesystem::remove(path("b.txt.kmr"));
    r = run_program(dir, {"-nq", "a.txt", "b.txt"}, "k\n");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "Not replaced.\n") << "no prompt for a piped key";
    EXPECT_TRUE(read("b.txt.kmr") == model_encrypt("second", "k"));
    std::filesystem::remove(path("b.txt.kmr"));
    r = run_program(dir, {"-q", "b.txt"}, "k\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(read("b.txt.kmr") == model_encrypt("second", "k"));

    r = run_program(dir, {"--force", "--quiet", "a.txt", "k"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(read("a.txt.kmr") == model_encrypt(PLAIN, "k"));
}

// Command lines that are refused: the usage, status 1, why on standard
// error, and nothing written. Where standard output would carry the data
// (standard input as the input), nothing goes there: the usage goes to
// standard error too.
struct RefusedOptions {
    const char *name;
    Names args;
    std::string why;
};

class RefusedOption : public Folder, public ::testing::WithParamInterface<RefusedOptions> {};

TEST_P(RefusedOption, WritesNothing) {
    const RefusedOptions c = GetParam();
    write("a.txt", "plain");
    write("b.txt", "plain");
    write("k", "key\n");
    RunResult r = run_program(dir, c.args, "key\n");
    const bool data_out = std::find(c.args.begin(), c.args.end(), "-") != c.args.end();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, data_out ? "" : usage_lines());
    EXPECT_EQ(r.err, (data_out ? usage_lines() : "") + program_name() + ": " + c.why + "\n");
    EXPECT_EQ(names_in(dir), (Names{"a.txt", "b.txt", "k"}));
}

static const char SPELLED[] = "a key spelled as an option: options come before the file's name";

INSTANTIATE_TEST_SUITE_P(
    Spellings, RefusedOption,
    ::testing::Values(
        RefusedOptions{"KeyH", {"a.txt", "-h"}, SPELLED},
        RefusedOptions{"KeyHelp", {"a.txt", "--help"}, SPELLED},
        RefusedOptions{"KeyV", {"a.txt", "-V"}, SPELLED},
        RefusedOptions{"KeyVersion", {"a.txt", "--version"}, SPELLED},
        RefusedOptions{"KeySlashQuestion", {"a.txt", "/?"}, SPELLED},
        RefusedOptions{"KeyQ", {"a.txt", "-q"}, SPELLED},
        RefusedOptions{"KeyO", {"-e", "a.txt", "-o"}, SPELLED},
        RefusedOptions{"KeyForce", {"a.txt", "--force"}, SPELLED},
        RefusedOptions{"KeyK", {"a.txt", "-k"}, SPELLED},
        RefusedOptions{"KeyKeyFileValue", {"a.txt", "--key-file=k"}, SPELLED},
        RefusedOptions{"KeyNoClobber", {"a.txt", "--no-clobber"}, SPELLED},
        RefusedOptions{
            "NoSuchInGroup", {"-xq", "a.txt"}, "-x: no such option, or its value is missing"},
        RefusedOptions{"NoSuchAfterKeyFile",
                       {"-k", "k", "-xq", "a.txt"},
                       "-x: no such option, or its value is missing"},
        RefusedOptions{
            "ValueMissingInGroup", {"-qk"}, "-k: no such option, or its value is missing"},
        RefusedOptions{
            "NoSuchShort", {"-x", "a.txt"}, "-x: no such option, or its value is missing"},
        RefusedOptions{
            "NoSuchLong", {"--bogus", "a.txt"}, "--bogus: no such option, or its value is missing"},
        RefusedOptions{"KeyFileWithoutName", {"-k"}, "-k: no such option, or its value is missing"},
        RefusedOptions{
            "BothDirections", {"-e", "-d", "a.txt"}, "-e and -d ask for both directions"},
        RefusedOptions{"BothDirectionsToStandardOutput",
                       {"-e", "-d", "-o", "-", "a.txt"},
                       "-e and -d ask for both directions"},
        RefusedOptions{
            "NeverAndAlways", {"-n", "-f", "a.txt"}, "-n and -f ask never and always to replace"},
        RefusedOptions{
            "TwoKeys", {"-k", "k", "a.txt", "key"}, "-k and a key argument give two keys"},
        RefusedOptions{
            "OutputOfTwo", {"-o", "c", "a.txt", "b.txt"}, "-o names the output of one input only"},
        RefusedOptions{"DecryptNeedsOutput", {"-d", "a.txt"}, "-d on a name without .kmr needs -o"},
        RefusedOptions{"StandardInputNeedsDirection",
                       {"-", "key"},
                       "standard input as the input needs -e or -d"},
        RefusedOptions{"NoFile", {"-q"}, "no file is named"}),
    [](const auto &info) { return std::string(info.param.name); });

// A key that only begins with a dash, or is a group of options' letters,
// stays a key.
TEST_F(ScriptOption, KeyBeginningWithADash) {
    write("a.txt", PLAIN);
    for (const char *key : {"-eq", "-kkey", "-x", "--forced"}) {
        std::filesystem::remove(path("a.txt.kmr"));
        RunResult r = run_program(dir, {"a.txt", key});
        EXPECT_EQ(r.status, 0) << key;
        EXPECT_TRUE(read("a.txt.kmr") == model_encrypt(PLAIN, key)) << key;
    }
}

// "--" ends the options: a name that begins with a dash is a file.
TEST_F(ScriptOption, TwoDashesLetADashNameThrough) {
    write("-notes.txt", PLAIN);
    RunResult r = run_program(dir, {"--", "-notes.txt", "-my key-"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(read("-notes.txt.kmr") == model_encrypt(PLAIN, "-my key-"));
}
