// What other processes of the machine can learn of the key: the key argument
// leaves the process list once it has been copied, and the running process
// can be neither read nor dumped. And a key piped in before the file takes
// nothing of the file with it.
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <pty.h>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>

#include "e2e_support.h"
#include "launcher.h"
#include "midstream.h"

static const std::string KEY = "k3y-0n-th3-c0mmand-l1ne";

// The program started on a FIFO in the folder and left waiting on it, after
// it has taken the key and opened its input.
class MidStream : public Folder {
  protected:
    // Starts the program, setup run before it; the FIFO is given to owner.
    void start(const ChildSetup &setup = nullptr, uid_t owner = getuid(), gid_t group = getgid()) {
        ASSERT_EQ(mkfifo(path(INPUT).c_str(), 0600), 0);
        ASSERT_EQ(chown(path(INPUT).c_str(), owner, group), 0);
        ASSERT_TRUE(fifo.open(path(INPUT)));
        program =
            std::make_unique<StartedProgram>(dir, std::vector<std::string>{INPUT, KEY}, setup);
        ASSERT_TRUE(wait_for_output(*program, dir)) << "the program does not open its output";
    }
    void TearDown() override {
        fifo.close();
        if (program) {
            RunResult r = program->finish(FINISH_MS);
            EXPECT_EQ(r.status, 0) << r.out;
            EXPECT_EQ(read(INPUT + ".kmr"), "") << "the empty input gives an empty output";
        }
        Folder::TearDown();
    }
    const std::string INPUT = "cmdline-probe";
    std::unique_ptr<StartedProgram> program;
    FifoWriter fifo;
};

// Windows keeps the command line in the process; a helper built beside the
// program reads it there, as Task Manager does. (Under Wine the Linux process
// list shows the Wine loader's own arguments, which a Windows program cannot
// reach.)
static std::string command_line_helper() {
    return windows_helper("command_lines.exe");
}

TEST_F(MidStream, KeyArgumentLeavesTheCommandLine) {
    if (!runs_natively() && !std::filesystem::exists(command_line_helper()))
        GTEST_SKIP() << "no tests/command_lines.exe beside the program to read Windows' copy";
    ASSERT_NO_FATAL_FAILURE(start());
    std::string command_line;
    if (runs_natively()) {
        command_line = read_file("/proc/" + std::to_string(program->pid()) + "/cmdline");
    } else {
        RunResult r = run_launched(dir, command_line_helper(), {});
        ASSERT_EQ(r.status, 0) << "command_lines.exe: " << r.out;
        command_line = r.out; // every running Xaltep.exe's
    }
    EXPECT_NE(command_line.find(INPUT), std::string::npos)
        << "the program's own command line: " << command_line;
    EXPECT_EQ(command_line.find(KEY), std::string::npos) << command_line;
    EXPECT_EQ(command_line.find(KEY.substr(0, 4)), std::string::npos) << command_line;
    if (runs_natively()) {
        // The program, the input, then where the key was: zero bytes, every one.
        const size_t input_end = command_line.find(INPUT + '\0');
        ASSERT_NE(input_end, std::string::npos) << command_line;
        EXPECT_EQ(command_line.substr(input_end + INPUT.size()), std::string(KEY.size() + 2, '\0'))
            << "nothing of the key is left";
    }
}

// The real user id of a process, from the "Uid:" line of its status.
static long real_uid(pid_t pid) {
    std::istringstream status(read_file("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, 4, "Uid:") == 0)
            return std::stol(line.substr(4));
    return -1;
}

// Runs in a child process: as user and group (when root), tries to open the
// memory of pid, as a debugger or a memory scanner of that user would.
static bool memory_opens(pid_t pid, uid_t user, gid_t group) {
    const std::string mem = "/proc/" + std::to_string(pid) + "/mem";
    pid_t reader = fork();
    if (reader == 0) {
        if (getuid() == 0 && !become_user(user, group))
            _exit(2);
        _exit(open(mem.c_str(), O_RDONLY) >= 0 ? 1 : 0);
    }
    int wstatus = 0;
    waitpid(reader, &wstatus, 0);
    EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) != 2)
        << "the reader cannot become the user";
    return WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 1;
}

// As an unprivileged user (root may read any process, so root runs the program
// as nobody): another process of that user cannot read the program's memory,
// and the kernel would write no core file of it.
TEST_F(MidStream, NeitherReadableNorDumpable) {
    if (!runs_natively())
        GTEST_SKIP() << "Windows lets a process of the same user read another's memory, "
                        "whatever the process does";
    uid_t user = getuid();
    gid_t group = getgid();
    ChildSetup run_as;
    if (user == 0) {
        const struct passwd *nobody = getpwnam("nobody");
        if (nobody == nullptr)
            GTEST_SKIP() << "no user nobody to run the program as";
        user = nobody->pw_uid;
        group = nobody->pw_gid;
        ASSERT_EQ(chown(dir.c_str(), user, group), 0);
        run_as = as_user(user, group);
    }
    ProgramForEveryone copy;
    ASSERT_TRUE(copy.ready());
    ASSERT_NO_FATAL_FAILURE(start(run_as, user, group));
    const pid_t pid = program->pid();
    ASSERT_EQ(real_uid(pid), static_cast<long>(user)) << "the program runs as the user";
    struct stat st;
    ASSERT_EQ(stat(("/proc/" + std::to_string(pid) + "/mem").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u) << "a process that is not dumpable has its /proc files owned by root";
    EXPECT_FALSE(memory_opens(pid, user, group)) << "another process of the user opens its memory";
}

// The key and the file on one pipe, as (echo key; cat file) | xaltep
// /dev/stdin gives them: the key's line is read up to its end and no further,
// so the output holds every byte of the file after it. A key over 2400 bytes
// is cut, and the rest of its line dropped.
class KeyAndFileOnOnePipe : public Folder,
                            public ::testing::WithParamInterface<std::tuple<size_t, std::string>> {
};

TEST_P(KeyAndFileOnOnePipe, OutputHoldsTheWholeFile) {
    if (!runs_natively())
        GTEST_SKIP() << "Windows has no name for standard input, and under Wine /dev/stdin is "
                        "opened by wineserver, as its own standard input";
    const auto [key_size, line_end] = GetParam();
    std::string key(key_size, 'k');
    for (size_t i = 0; i < key_size; i++)
        key[i] = static_cast<char>('!' + i % 90);
    const std::string plain = awkward_bytes(100000);
    std::filesystem::create_symlink("/dev/stdin", path("in"));
    RunResult r = run_program(dir, {"in"}, key + line_end + plain);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Enter the key: " + report("in", "in.kmr", false));
    const std::string got = read("in.kmr");
    EXPECT_EQ(got.size(), plain.size());
    EXPECT_TRUE(got == model_encrypt(plain, key.substr(0, 2400))) << "the output follows the model";
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyAndFileOnOnePipe,
                         ::testing::Combine(::testing::Values(1, 2399, 2400, 3000),
                                            ::testing::Values("\n", "\r\n")),
                         [](const auto &info) {
                             return std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) == "\n" ? "Lf" : "CrLf");
                         });

// What gdb says of the buffers: show("when") prints whether key_buf and
// data_buf hold anything but zero bytes.
static const char SHOW_BUFFERS[] = R"(set pagination off
set confirm off
python
def state(name, size):
    address = int(gdb.parse_and_eval("(long)&" + name))
    data = gdb.selected_inferior().read_memory(address, size).tobytes()
    return "wiped" if data.count(0) == size else "holding data"
def show(when):
    print("%s: key_buf %s, data_buf %s" % (when, state("key_buf", 2401), state("data_buf", 65536)))
end
)";

// An interrupt while the file is written wipes the key and the data before the
// signal ends the process. gdb stops the program at its first block, delivers
// SIGTERM, and looks at the buffers when the handler passes the signal on.
static const char WIPE_CHECK[] = R"(break add_pass
ignore 1 1
run
python show("mid-stream")
delete
catch signal SIGTERM
signal SIGTERM
python show("passed on")
kill
)";

TEST_F(Folder, InterruptWipesKeyAndDataBeforeTheProcessEnds) {
    if (!runs_natively())
        GTEST_SKIP() << "gdb looks into the native program only";
    write("a.txt", awkward_bytes(100000));
    write("check.gdb", std::string(SHOW_BUFFERS) + WIPE_CHECK);
    RunResult r = run_launched(
        dir, "gdb",
        {"-q", "-batch", "-nx", "-x", "check.gdb", "--args", program_path(), "a.txt", "key"});
    if (r.status == 127)
        GTEST_SKIP() << "no gdb here";
    EXPECT_NE(r.out.find("mid-stream: key_buf holding data, data_buf holding data"),
              std::string::npos)
        << r.out << r.err;
    EXPECT_NE(r.out.find("passed on: key_buf wiped, data_buf wiped"), std::string::npos)
        << r.out << r.err;
}

// A key typed to encrypt: each line leaves memory once it has been compared.
// The second line, read into data_buf, is wiped whether the two agree or
// not, and after "The keys differ." the first is wiped from key_buf too,
// before the next prompt reads a line that may be shorter. gdb runs the
// program on a pseudo-terminal with the lines typed ahead and looks at the
// buffers where the case stops it.
struct TypedKeyCase {
    const char *name;
    const char *typed;
    const char *stop;    // gdb's breakpoint and the hits it lets pass
    const char *buffers; // what show() must print there
    friend void PrintTo(const TypedKeyCase &c, std::ostream *os) { *os << c.name; }
};

class TypedKeyLeavesMemory : public Folder, public ::testing::WithParamInterface<TypedKeyCase> {};

TEST_P(TypedKeyLeavesMemory, AfterEachComparison) {
    if (!runs_natively())
        GTEST_SKIP() << "gdb looks into the native program only";
    const TypedKeyCase c = GetParam();
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const std::string terminal = ttyname(slave);
    ASSERT_EQ(::write(master, c.typed, strlen(c.typed)), static_cast<ssize_t>(strlen(c.typed)));
    write("a.txt", "plain text");
    write("check.gdb",
          std::string(SHOW_BUFFERS) + c.stop + "\nrun\npython show(\"stopped\")\nkill\n");
    RunResult r = run_launched(dir, "gdb",
                               {"-q", "-batch", "-nx", "-ex", "set inferior-tty " + terminal, "-x",
                                "check.gdb", "--args", program_path(), "a.txt"});
    std::string shown; // what the terminal showed, all there once gdb has ended
    fcntl(master, F_SETFL, O_NONBLOCK);
    char buf[4096];
    for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;)
        shown.append(buf, n);
    close(master);
    close(slave);
    if (r.status == 127)
        GTEST_SKIP() << "no gdb here";
    EXPECT_NE(shown.find("Enter the key again: "), std::string::npos) << shown;
    EXPECT_NE(r.out.find(std::string("stopped: ") + c.buffers), std::string::npos)
        << r.out << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, TypedKeyLeavesMemory,
    ::testing::Values(TypedKeyCase{"KeysDifferAtTheNextPrompt", "longsecret\rlongsecreT\r",
                                   "break hidden_input_begin\nignore 1 2",
                                   "key_buf wiped, data_buf wiped"},
                      TypedKeyCase{"KeysAgreeBeforeTheWorkingKey", "longsecret\rlongsecret\r",
                                   "break prepare_working_key",
                                   "key_buf holding data, data_buf wiped"}),
    [](const auto &info) { return std::string(info.param.name); });
