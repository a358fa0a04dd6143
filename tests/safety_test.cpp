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
#include "fifo_writer.h"
#include "launcher.h"

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

static off_t size_of(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// Polls until the file at path holds size bytes; false when the program ends
// first or the wait limit passes.
static bool wait_for_size(StartedProgram &program, const std::string &path, size_t size) {
    const auto deadline = Clock::now() + WAIT_LIMIT;
    while (size_of(path) != static_cast<off_t>(size)) {
        if (program.ended() || Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// Opens the FIFO at in_path once the program reads it, sends part, and waits
// until the output at out_path holds as many bytes: the program mid-stream.
static ::testing::AssertionResult send_and_wait(FifoWriter &fifo, StartedProgram &program,
                                                const std::string &in_path,
                                                const std::string &out_path,
                                                const std::string &part) {
    if (!fifo.open(in_path, program))
        return ::testing::AssertionFailure() << "the program does not open the FIFO";
    if (!fifo.write(part))
        return ::testing::AssertionFailure() << "the program does not read the FIFO";
    if (!wait_for_size(program, out_path, part.size()))
        return ::testing::AssertionFailure() << "the output does not receive what was sent";
    return ::testing::AssertionSuccess();
}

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

    StartedProgram program(dir, {in_name, key});
    FifoWriter fifo;
    ASSERT_TRUE(
        send_and_wait(fifo, program, path(in_name), path(out_name), sent.substr(0, c.first)))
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

// A write that fails midway: a limit on the file size that root cannot
// bypass, with SIGXFSZ ignored so that the write fails instead of the
// process ending. The partial output is removed, but only when its name is a
// plain file: a symbolic link and the file it leads to both stay.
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
    write("a.txt", plain);
    if (c.before == Before::File) {
        write("a.txt.kmr", std::string(10000, 'z'));
    } else if (c.before == Before::LinkToFile) {
        write("elsewhere.bin", std::string(10000, 'z'));
        std::filesystem::create_symlink("elsewhere.bin", path("a.txt.kmr"));
    }
    const rlim_t limit = c.limit;
    RunResult r = run_program(dir, {"a.txt", "key"}, "", [limit] {
        struct rlimit rl = {limit, limit};
        setrlimit(RLIMIT_FSIZE, &rl);
        signal(SIGXFSZ, SIG_IGN);
    });
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, report("a.txt", "a.txt.kmr", false) + WRITE_ERROR);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(read("a.txt") == plain) << "the input is untouched";
    if (c.before == Before::LinkToFile) {
        EXPECT_TRUE(std::filesystem::is_symlink(path("a.txt.kmr"))) << "the link stays";
        EXPECT_TRUE(std::filesystem::is_regular_file(path("elsewhere.bin")))
            << "the file the link leads to stays";
    } else {
        EXPECT_FALSE(exists("a.txt.kmr")) << "the partial output is removed";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, WriteFailure,
    ::testing::Values(WriteFailureCase{"NewOutputFullMidBlock", Before::Nothing, 2 * 65536 + 1000},
                      WriteFailureCase{"ExistingOutputFullAtBlockEnd", Before::File, 3 * 65536},
                      WriteFailureCase{"LinkedOutput", Before::LinkToFile, 2 * 65536 + 1000}),
    [](const auto &info) { return std::string(info.param.name); });

// Ctrl-C, a termination or a hangup while the program waits on its input
// mid-stream: the partial output is removed, then the signal ends the process.
// Under Wine, SIGINT reaches a Windows program as Ctrl-C: it stops at its next
// block, removes the output and ends as an interrupted console program does
// (STATUS_CONTROL_C_EXIT, whose low byte is the exit status seen here).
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
    if (c.output_existed)
        write("stream.kmr", "an older output");

    // The program keeps an interrupt ignored if it started ignored, as a
    // background job's are: give it these at their defaults.
    StartedProgram program(dir, {"stream", "key"}, [] {
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int signo : {SIGINT, SIGTERM, SIGHUP})
            signal(signo, SIG_DFL);
    });
    FifoWriter fifo;
    const std::string part = awkward_bytes(70000);
    ASSERT_TRUE(send_and_wait(fifo, program, path("stream"), path("stream.kmr"), part));
    kill(program.pid(), c.signo);
    if (!runs_natively()) {
        // The Windows program notices Ctrl-C between blocks: feed it until it does.
        const auto deadline = Clock::now() + WAIT_LIMIT;
        while (!program.ended() && Clock::now() < deadline && fifo.write(part.substr(0, 1000)))
            std::this_thread::sleep_for(20ms);
    }
    RunResult r = program.finish(FINISH_MS);
    fifo.close();

    if (runs_natively()) {
        EXPECT_EQ(r.signal, c.signo) << "exit status " << r.status;
    } else {
        EXPECT_EQ(r.status, 0x3A) << "STATUS_CONTROL_C_EXIT (0xC000013A)";
    }
    EXPECT_FALSE(exists("stream.kmr")) << "the partial output is removed";
    EXPECT_TRUE(exists("stream")) << "the input stays";
    EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupt,
                         ::testing::Values(InterruptCase{"Int", SIGINT, false},
                                           InterruptCase{"Term", SIGTERM, false},
                                           InterruptCase{"Hup", SIGHUP, false},
                                           InterruptCase{"TermOutputExisted", SIGTERM, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// A hangup ignored when the program starts (nohup) stays ignored: the run
// goes on to the end and keeps its output.
TEST_F(Folder, IgnoredHangupLetsTheRunFinish) {
    if (!runs_natively())
        GTEST_SKIP() << "Wine passes only SIGINT on to a Windows program";
    ASSERT_EQ(mkfifo(path("stream").c_str(), 0600), 0);
    StartedProgram program(dir, {"stream", "key"}, [] { signal(SIGHUP, SIG_IGN); });
    FifoWriter fifo;
    const std::string part = awkward_bytes(70000);
    ASSERT_TRUE(send_and_wait(fifo, program, path("stream"), path("stream.kmr"), part));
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
