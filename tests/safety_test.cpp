// What a run leaves behind: inputs whose length is not known beforehand are
// read to their end, a failed or interrupted run removes its partial output
// (only the output's own name, and only when that is a plain file), and a new
// output takes its permission bits from the input.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <iomanip>
#include <poll.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "e2e_support.h"
#include "launcher.h"
#include "midstream.h"

using namespace std::chrono_literals;

// A FIFO fed in two bursts with a pause between them: the program writes what
// has come, waits for more, and reads on to the end. A read that brings less
// than a block is neither the end nor a reason to restart the key ring.
struct BurstCase {
    const char *name;
    size_t first, second;
    bool decrypt;
    friend void PrintTo(const BurstCase &c, std::ostream *os) { *os << c.name; }
};

class FifoInput : public Folder, public ::testing::WithParamInterface<BurstCase> {};

TEST_P(FifoInput, EveryBurstReachesTheOutput) {
    const BurstCase c = GetParam();
    const std::string key = "fifo key";
    const std::string plain = awkward_bytes(c.first + c.second);
    const std::string cipher = model_encrypt(plain, key);
    const std::string in_name = c.decrypt ? "stream.kmr" : "stream";
    const std::string out_name = c.decrypt ? "stream" : "stream.kmr";
    const std::string &sent = c.decrypt ? cipher : plain;
    const std::string &expected = c.decrypt ? plain : cipher;
    ASSERT_EQ(mkfifo(path(in_name).c_str(), 0600), 0);

    FifoWriter fifo;
    ASSERT_TRUE(fifo.open(path(in_name)));
    StartedProgram program(dir, {in_name, key});
    ASSERT_TRUE(send_and_wait(fifo, program, dir, sent.substr(0, c.first)))
        << "what has come is written before more comes";
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(fifo.write(sent.substr(c.first))) << "the program reads on after the pause";
    fifo.close();

    RunResult r = program.finish(FINISH_MS);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, report(in_name, out_name, c.decrypt));
    EXPECT_EQ(r.err, "");
    const std::string got = read(out_name);
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected) << "the output follows the model";
}

INSTANTIATE_TEST_SUITE_P(
    Bursts, FifoInput,
    ::testing::Values(BurstCase{"WithinOneBlock", 1000, 3001, false},
                      // more than the FIFO holds: reads come in pieces of any size
                      BurstCase{"AcrossBlocks", 70001, 3 * 65536 + 2401, false},
                      BurstCase{"Decrypting", 2 * 2401 + 5, 65537, true},
                      // the first burst ends where the key ring does
                      BurstCase{"DecryptingFromTheRingsEnd", 2400, 5000, true}),
    [](const auto &info) { return std::string(info.param.name); });

class UnknownLength : public Folder {};

// A /proc file has a length of 0 and yet content: it is read to its end.
TEST_F(UnknownLength, ProcFileIsReadToItsEnd) {
    const std::string source = "/proc/version";
    const std::string content = read_file(source);
    if (content.empty())
        GTEST_SKIP() << "no " << source << " here";
    std::filesystem::create_symlink(source, path("version"));
    RunResult r = run_program(dir, {"version", "key"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, report("version", "version.kmr", false));
    EXPECT_TRUE(read("version.kmr") == model_encrypt(content, "key"))
        << "the output follows the model";
}

// A write that fails midway: a limit on the file size, which root cannot
// bypass, with SIGXFSZ at its default; the program takes the limit for a
// write error. A new output leaves nothing behind, an existing one stays
// whole with its mode, and a symbolic link and the file it leads to (which is
// written in place) both stay.
enum class Before { Nothing, File, LinkToFile };

struct WriteFailureCase {
    const char *name;
    Before before;
    rlim_t limit;
    friend void PrintTo(const WriteFailureCase &c, std::ostream *os) { *os << c.name; }
};

class WriteFailure : public Folder, public ::testing::WithParamInterface<WriteFailureCase> {};

TEST_P(WriteFailure, LeavesNoPartialOutput) {
    const WriteFailureCase c = GetParam();
    const std::string plain = awkward_bytes(6 * 65536 + 123);
    const std::string older(10000, 'z');
    write("a.txt", plain);
    std::vector<std::string> expected_names = {"a.txt"};
    if (c.before == Before::File) {
        write("a.txt.kmr", older);
        ASSERT_EQ(chmod(path("a.txt.kmr").c_str(), 0604), 0);
        expected_names.push_back("a.txt.kmr");
    } else if (c.before == Before::LinkToFile) {
        write("elsewhere.bin", older);
        std::filesystem::create_symlink("elsewhere.bin", path("a.txt.kmr"));
        expected_names.push_back("a.txt.kmr");
        expected_names.push_back("elsewhere.bin");
    }
    const rlim_t limit = c.limit;
    // Wine itself would end on SIGXFSZ; a Windows program knows no signals.
    const bool native = runs_natively();
    RunResult r = run_program(dir, {"a.txt", "key"}, "", [limit, native] {
        struct rlimit rl = {limit, limit};
        setrlimit(RLIMIT_FSIZE, &rl);
        signal(SIGXFSZ, native ? SIG_DFL : SIG_IGN);
    });
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, report("a.txt", "a.txt.kmr", false) + WRITE_ERROR);
    if (runs_natively()) {
        EXPECT_EQ(r.err, cause_line("a.txt.kmr", "File too large"));
    } else {
        expect_standard_error(r);
    }
    EXPECT_TRUE(read("a.txt") == plain) << "the input is untouched";
    EXPECT_EQ(names_in(dir), expected_names) << "no partial output, no temporary";
    if (c.before == Before::LinkToFile) {
        EXPECT_TRUE(std::filesystem::is_symlink(path("a.txt.kmr"))) << "the link stays";
    } else if (c.before == Before::File) {
        EXPECT_TRUE(read("a.txt.kmr") == older) << "the older output stays whole";
        struct stat st;
        ASSERT_EQ(stat(path("a.txt.kmr").c_str(), &st), 0);
        if (runs_natively()) {
            EXPECT_EQ(st.st_mode & 07777, 0604u);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, WriteFailure,
    ::testing::Values(WriteFailureCase{"NewOutputFullMidBlock", Before::Nothing, 2 * 65536 + 1000},
                      WriteFailureCase{"ExistingOutputFullAtBlockEnd", Before::File, 3 * 65536},
                      WriteFailureCase{"ExistingOutputFullMidBlock", Before::File, 1000},
                      WriteFailureCase{"LinkedOutput", Before::LinkToFile, 2 * 65536 + 1000}),
    [](const auto &info) { return std::string(info.param.name); });

// Ctrl-C, a termination or a hangup while the program waits on its input
// mid-stream: what it wrote is removed, an older output stays whole, and the
// signal ends the process.
// Under Wine, SIGINT reaches a Windows program as Ctrl-C, which also ends its
// wait in the read: it removes the output and ends as an interrupted console
// program does (STATUS_CONTROL_C_EXIT, whose low byte is the exit status seen
// here). No more data comes: the read would never end by itself.
struct InterruptCase {
    const char *name;
    int signo;
    bool output_existed;
    friend void PrintTo(const InterruptCase &c, std::ostream *os) { *os << c.name; }
};

class Interrupt : public Folder, public ::testing::WithParamInterface<InterruptCase> {};

TEST_P(Interrupt, RemovesThePartialOutput) {
    const InterruptCase c = GetParam();
    if (!runs_natively() && c.signo != SIGINT)
        GTEST_SKIP() << "Wine passes only SIGINT on to a Windows program, as Ctrl-C";
    ASSERT_EQ(mkfifo(path("stream").c_str(), 0600), 0);
    const std::string older = "an older output";
    if (c.output_existed)
        write("stream.kmr", older);

    // The program keeps an interrupt ignored if it started ignored, as a
    // background job's are: give it these at their defaults.
    FifoWriter fifo;
    ASSERT_TRUE(fifo.open(path("stream")));
    StartedProgram program(dir, {"stream", "key"}, [] {
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int signo : {SIGINT, SIGTERM, SIGHUP})
            signal(signo, SIG_DFL);
    });
    const std::string part = awkward_bytes(70000);
    ASSERT_TRUE(send_and_wait(fifo, program, dir, part));
    kill(program.pid(), c.signo);
    RunResult r = program.finish(FINISH_MS);
    fifo.close();

    if (runs_natively()) {
        EXPECT_EQ(r.signal, c.signo) << "exit status " << r.status;
    } else {
        EXPECT_EQ(r.status, 0x3A) << "STATUS_CONTROL_C_EXIT (0xC000013A)";
    }
    if (c.output_existed) {
        EXPECT_EQ(read("stream.kmr"), older) << "the older output stays whole";
        EXPECT_EQ(names_in(dir), std::vector<std::string>({"stream", "stream.kmr"}))
            << "no temporary is left";
    } else {
        EXPECT_EQ(names_in(dir), std::vector<std::string>{"stream"})
            << "nothing but the input is left";
    }
    EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupt,
                         ::testing::Values(InterruptCase{"Int", SIGINT, false},
                                           InterruptCase{"Term", SIGTERM, false},
                                           InterruptCase{"Hup", SIGHUP, false},
                                           InterruptCase{"IntOutputExisted", SIGINT, true},
                                           InterruptCase{"TermOutputExisted", SIGTERM, true},
                                           InterruptCase{"HupOutputExisted", SIGHUP, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// A hangup ignored when the program starts (nohup) stays ignored: the run
// goes on to the end and keeps its output.
TEST_F(Folder, IgnoredHangupLetsTheRunFinish) {
    if (!runs_natively())
        GTEST_SKIP() << "Wine passes only SIGINT on to a Windows program";
    ASSERT_EQ(mkfifo(path("stream").c_str(), 0600), 0);
    FifoWriter fifo;
    ASSERT_TRUE(fifo.open(path("stream")));
    StartedProgram program(dir, {"stream", "key"}, [] { signal(SIGHUP, SIG_IGN); });
    const std::string part = awkward_bytes(70000);
    ASSERT_TRUE(send_and_wait(fifo, program, dir, part));
    kill(program.pid(), SIGHUP);
    ASSERT_TRUE(fifo.write(part));
    fifo.close();
    RunResult r = program.finish(FINISH_MS);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(read("stream.kmr") == model_encrypt(part + part, "key"));
}

// A new output gets the input's read, write and execute bits, plus read and
// write for the owner, less the umask, as cp gives a copy; never the setuid,
// setgid or sticky bit. An existing output keeps its own mode.
struct ModeCase {
    const char *name;
    mode_t input;
    mode_t umask;
    bool decrypt;
    mode_t existing; // the output's mode before the run; 0: no output yet
    mode_t expected;
    friend void PrintTo(const ModeCase &c, std::ostream *os) { *os << c.name; }
};

static std::string octal(mode_t mode) {
    std::ostringstream s;
    s << std::oct << std::setfill('0') << std::setw(4) << mode;
    return s.str();
}

class OutputMode : public Folder, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(OutputMode, FollowsTheInput) {
    if (!runs_natively())
        GTEST_SKIP() << "Windows gives a new file its folder's access rules";
    const ModeCase c = GetParam();
    const std::string in_name = c.decrypt ? "a.txt.kmr" : "a.txt";
    const std::string out_name = c.decrypt ? "a.txt" : "a.txt.kmr";
    write(in_name, "private");
    ASSERT_EQ(chmod(path(in_name).c_str(), c.input), 0);
    if (c.existing) {
        write(out_name, "older");
        ASSERT_EQ(chmod(path(out_name).c_str(), c.existing), 0);
    }
    const mode_t mask = c.umask;
    RunResult r = run_program(dir, {in_name, "key"}, "", [mask] { umask(mask); });
    ASSERT_EQ(r.status, 0) << r.out;
    struct stat st;
    ASSERT_EQ(stat(path(out_name).c_str(), &st), 0);
    EXPECT_EQ(octal(st.st_mode & 07777), octal(c.expected))
        << "input " << octal(c.input) << ", umask " << octal(c.umask);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, OutputMode,
    ::testing::Values(ModeCase{"Private", 0600, 022, false, 0, 0600},
                      ModeCase{"GroupReadable", 0640, 022, false, 0, 0640},
                      ModeCase{"ReadOnlyGainsOwnerWrite", 0400, 022, false, 0, 0600},
                      ModeCase{"ReadableByAll", 0444, 022, false, 0, 0644},
                      ModeCase{"ExecuteBitsCopied", 0751, 022, false, 0, 0751},
                      ModeCase{"UmaskTakesGroupAndOthers", 0666, 077, false, 0, 0600},
                      ModeCase{"DecryptedPrivate", 0600, 022, true, 0, 0600},
                      ModeCase{"SetuidNotCopied", 04755, 022, false, 0, 0755},
                      ModeCase{"SetgidAndStickyNotCopied", 03664, 0, false, 0, 0664},
                      ModeCase{"ExistingKeepsItsMode", 0600, 022, false, 0604, 0604},
                      ModeCase{"ExistingOpenerThanInputAndUmask", 0600, 077, false, 0666, 0666}),
    [](const auto &info) { return std::string(info.param.name); });
