// Several files in one run: when every argument names an existing file or
// folder, each is an input, transformed by its own name's rule with one key
// read from standard input; a file that fails does not stop the others, and
// the status is the highest. Command lines that would do something else than
// meant (a key with spaces unquoted, an output that is another input) do
// nothing.
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "e2e_support.h"
#include "launcher.h"
#include "midstream.h"

using Names = std::vector<std::string>;

// ".kmr" at the end, in any ASCII case.
static bool is_encrypted_name(const std::string &name) {
    if (name.size() <= 4)
        return false;
    std::string ending = name.substr(name.size() - 4);
    for (char &ch : ending)
        ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    return ending == ".kmr";
}

// Two and three files, plain and encrypted names mixed, with a piped key:
// each file's report in turn, nothing more on a redirected output.
struct FilesCase {
    const char *name;
    Names inputs;
};

class SeveralFiles : public Folder, public ::testing::WithParamInterface<FilesCase> {};

TEST_P(SeveralFiles, EachByItsOwnRule) {
    const FilesCase c = GetParam();
    std::string expected_out;
    for (const std::string &input : c.inputs) {
        const bool decrypt = is_encrypted_name(input);
        const std::string plain = "the bytes of " + input + "\r\n" + awkward_bytes(3000);
        write(input, decrypt ? model_encrypt(plain, "one key") : plain);
        const std::string output = decrypt ? input.substr(0, input.size() - 4) : input + ".kmr";
        expected_out += report(input, output, decrypt);
    }
    RunResult r = run_program(dir, c.inputs, "one key\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Enter the key: " + expected_out);
    EXPECT_EQ(r.err, "");
    for (const std::string &input : c.inputs) {
        const bool decrypt = is_encrypted_name(input);
        const std::string plain = "the bytes of " + input + "\r\n" + awkward_bytes(3000);
        if (decrypt)
            EXPECT_TRUE(read(input.substr(0, input.size() - 4)) == plain) << input;
        else
            EXPECT_TRUE(read(input + ".kmr") == model_encrypt(plain, "one key")) << input;
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, SeveralFiles,
                         ::testing::Values(FilesCase{"Two", {"a.txt", "b.pdf"}},
                                           FilesCase{"TwoMixed", {"a.txt", "b.bin.kmr"}},
                                           FilesCase{"ThreeMixed", {"c.KMR", "a.txt", "b.kmr"}}),
                         [](const auto &info) { return std::string(info.param.name); });

// A folder among the inputs fails on its own; the files before and after it
// are done, and the status is a file error.
TEST_F(Folder, UnreadableOneDoesNotStopTheOthers) {
    write("a.txt", "first");
    std::filesystem::create_directory(path("folder"));
    write("c.txt", "third");
    RunResult r = run_program(dir, {"a.txt", "folder", "c.txt"}, "k\n");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "Enter the key: " + report("a.txt", "a.txt.kmr", false) + READ_ERROR +
                         report("c.txt", "c.txt.kmr", false));
    EXPECT_EQ(r.err, cause_line("folder", system_cause("Is a directory", 5))); // access denied
    EXPECT_TRUE(read("a.txt.kmr") == model_encrypt("first", "k"));
    EXPECT_TRUE(read("c.txt.kmr") == model_encrypt("third", "k"));
    EXPECT_FALSE(exists("folder.kmr"));
}

// Refused before anything is read or written: the usage, status 1, and why
// on standard error.
struct RefusedCase {
    const char *name;
    Names files; // created before the run
    Names args;
    std::string why; // the line on standard error, after the program's name
};

class RefusedCommandLine : public Folder, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedCommandLine, DoesNothing) {
    const RefusedCase c = GetParam();
    for (const std::string &name : c.files)
        write(name, "bytes of " + name);
    RunResult r = run_program(dir, c.args, "k\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, usage_lines());
    EXPECT_EQ(r.err, program_name() + ": " + c.why + "\n");
    EXPECT_EQ(names_in(dir), c.files);
    for (const std::string &name : c.files)
        EXPECT_EQ(read(name), "bytes of " + name);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, RefusedCommandLine,
    ::testing::Values(
        RefusedCase{"KeyWithSpacesUnquoted",
                    {"b.txt"},
                    {"b.txt", "my", "key"},
                    "a key with spaces must be quoted, and several files take the key at the "
                    "prompt"},
        RefusedCase{"OutputIsAnotherInput",
                    {"a.txt", "a.txt.kmr"},
                    {"a.txt", "a.txt.kmr"},
                    "a.txt.kmr: an input that another file's output would replace"},
        RefusedCase{"LaterInputIsAnEarlierOutput",
                    {"x.kmr", "x.kmr.kmr"},
                    {"x.kmr", "x.kmr.kmr"},
                    "x.kmr: an input that another file's output would replace"},
        RefusedCase{"TwoInputsOneOutput",
                    {"f.txt.KMR", "f.txt.Kmr"},
                    {"f.txt.KMR", "f.txt.Kmr"},
                    "f.txt: the output of two of the inputs, which would replace each other"},
        RefusedCase{"InputIsAnotherOutput",
                    {"a.txt", "a.txt.kmr"},
                    {"a.txt.kmr", "a.txt"},
                    "a.txt: an input that another file's output would replace"}),
    [](const auto &info) { return std::string(info.param.name); });

// Two arguments whose second names no file stay the file and its key.
TEST_F(Folder, SecondArgumentThatIsNoFileIsTheKey) {
    write("a.txt", "plain");
    RunResult r = run_program(dir, {"a.txt", "b.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, report("a.txt", "a.txt.kmr", false));
    EXPECT_TRUE(read("a.txt.kmr") == model_encrypt("plain", "b.txt"));
}

// The key file as standard input, and SIGTERM as it is by default.
static ChildSetup key_from(const std::string &key_file) {
    return [key_file] {
        int fd = open(key_file.c_str(), O_RDONLY);
        if (fd == -1 || dup2(fd, 0) == -1)
            _exit(125);
        signal(SIGTERM, SIG_DFL);
    };
}

// An interrupt in the second file stops the run: the first is done, the
// second's older output stays whole, and nothing of the third is written.
TEST_F(Folder, InterruptInTheSecondFileStopsTheRun) {
    if (!runs_natively())
        GTEST_SKIP() << "the key comes from a file put on standard input";
    write("a.txt", "first");
    ASSERT_EQ(mkfifo(path("b.txt").c_str(), 0600), 0);
    write("b.txt.kmr", "older output");
    write("c.txt", "third");
    write("key", "k\n");
    FifoWriter fifo;
    ASSERT_TRUE(fifo.open(path("b.txt")));
    StartedProgram program(dir, {"a.txt", "b.txt", "c.txt"}, key_from(path("key")));
    ASSERT_TRUE(send_and_wait(fifo, program, dir, awkward_bytes(70000)));
    kill(program.pid(), SIGTERM);
    RunResult r = program.finish(FINISH_MS);
    fifo.close();
    EXPECT_EQ(r.signal, SIGTERM);
    EXPECT_EQ(r.out, "Enter the key: " + report("a.txt", "a.txt.kmr", false) +
                         report("b.txt", "b.txt.kmr", false))
        << "a redirected report keeps the lines of every file begun";
    EXPECT_TRUE(read("a.txt.kmr") == model_encrypt("first", "k"));
    EXPECT_EQ(read("b.txt.kmr"), "older output");
    EXPECT_EQ(names_in(dir), Names({"a.txt", "a.txt.kmr", "b.txt", "b.txt.kmr", "c.txt", "key"}));
}

// Once a file is done, an interrupt ends the run again: here while the next
// input, a FIFO no program writes to, waits to be opened.
TEST_F(Folder, InterruptWhileTheNextInputWaitsToOpen) {
    if (!runs_natively())
        GTEST_SKIP() << "a FIFO's open waits for a writer on POSIX only";
    write("a.txt", "first");
    ASSERT_EQ(mkfifo(path("b").c_str(), 0600), 0);
    write("key", "k\n");
    StartedProgram program(dir, {"a.txt", "b"}, key_from(path("key")));
    for (int i = 0; i < 3000 && !exists("a.txt.kmr") && !program.ended(); i++)
        usleep(10000);
    ASSERT_TRUE(exists("a.txt.kmr"));
    usleep(200000); // into the open of b
    kill(program.pid(), SIGTERM);
    RunResult r = program.finish(5000);
    EXPECT_FALSE(r.timed_out) << "SIGTERM was held back";
    EXPECT_EQ(r.signal, SIGTERM);
    EXPECT_TRUE(read("a.txt.kmr") == model_encrypt("first", "k"));
    EXPECT_EQ(names_in(dir), Names({"a.txt", "a.txt.kmr", "b", "key"}));
}

// A file whose own output is its input (a hard link) fails alone: the run is
// not refused for it, and the next file is done.
TEST_F(Folder, OwnOutputThatIsItsInputFailsAlone) {
    write("a.txt", "first");
    std::filesystem::create_hard_link(path("a.txt"), path("a.txt.kmr"));
    write("b.txt", "second");
    RunResult r = run_program(dir, {"a.txt", "b.txt"}, "k\n");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "Enter the key: " + WRITE_ERROR + report("b.txt", "b.txt.kmr", false));
    EXPECT_EQ(read("a.txt"), "first");
    EXPECT_TRUE(read("b.txt.kmr") == model_encrypt("second", "k"));
}

// A file that fails has its input closed: the next file reads its own.
TEST_F(Folder, FailedFileDoesNotLendItsInput) {
    write("a.txt", "first file's bytes");
    std::filesystem::create_directory(path("a.txt.kmr")); // the output cannot be written
    write("b.txt", "second");
    RunResult r = run_program(dir, {"a.txt", "b.txt"}, "k\n");
    EXPECT_EQ(r.status, 3);
    EXPECT_TRUE(read("b.txt.kmr") == model_encrypt("second", "k"));
}
