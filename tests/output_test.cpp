// An output appears whole or not at all: a run that is killed leaves no
// partial file under the output's name, an older output stays whole until the
// new one replaces it, and the new file keeps the older one's mode, owner,
// group, access control list and attributes. What cannot be replaced (links,
// devices, FIFOs, files with other names) is written in place as before.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

#include "e2e_support.h"
#include "launcher.h"
#include "midstream.h"

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

static const uid_t NOBODY = 65534;
static const gid_t NOGROUP = 65534;

static struct stat stat_of(const std::string &path) {
    struct stat st = {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

// The names a Windows build may leave behind when killed start with a dot.
static std::vector<std::string> visible_names(const std::string &dir) {
    std::vector<std::string> names;
    for (const std::string &name : names_in(dir))
        if (name[0] != '.')
            names.push_back(name);
    return names;
}

// The program as another user; the folder becomes open to all so that the
// user can create files in it.
static ChildSetup as_nobody(const std::string &dir) {
    chmod(dir.c_str(), 0777);
    return as_user(NOBODY, NOGROUP);
}

static bool can_change_users() {
    return runs_natively() && geteuid() == 0;
}

// Killed mid-stream (SIGKILL, which no program can catch): the output's name
// shows nothing, or the older output whole with its mode. On Linux nothing at
// all is left; a Windows program may leave its hidden temporary.
class Killed : public Folder, public ::testing::WithParamInterface<bool> {};

// The hidden file a Windows program writes is .NAME.PID-N, its process ID in
// decimal as Task Manager shows it: the ID of a running Xaltep.exe, as a
// helper beside the program reads them from Windows.
static void expect_windows_pid_in_hidden_name(const std::string &dir) {
    std::vector<std::string> hidden;
    for (const std::string &name : names_in(dir))
        if (name.rfind(".stream.kmr.", 0) == 0)
            hidden.push_back(name);
    ASSERT_EQ(hidden.size(), 1u) << "one hidden file beside the output";
    RunResult r = run_launched(dir, windows_helper("command_lines.exe"), {"--pid"});
    ASSERT_EQ(r.status, 0) << "command_lines.exe: " << r.out;
    std::istringstream lines(r.out);
    bool named = false;
    for (std::string line; std::getline(lines, line);)
        named |= hidden[0] == ".stream.kmr." + line.substr(0, line.find(' ')) + "-0";
    EXPECT_TRUE(named) << hidden[0] << " holds no running Xaltep.exe's ID:\n" << r.out;
}

TEST_P(Killed, LeavesNothingPartialUnderTheName) {
    const bool output_existed = GetParam();
    const std::string older = "last week's output";
    ASSERT_EQ(mkfifo(path("stream").c_str(), 0600), 0);
    if (output_existed) {
        write("stream.kmr", older);
        ASSERT_EQ(chmod(path("stream.kmr").c_str(), 0604), 0);
    }
    FifoWriter fifo;
    ASSERT_TRUE(fifo.open(path("stream")));
    StartedProgram program(dir, {"stream", "key"});
    ASSERT_TRUE(send_and_wait(fifo, program, dir, awkward_bytes(70000)));
    if (!runs_natively()) {
        expect_windows_pid_in_hidden_name(dir);
    }
    kill(program.pid(), SIGKILL);
    RunResult r = program.finish(FINISH_MS);
    fifo.close();
    EXPECT_EQ(r.signal, SIGKILL);

    std::vector<std::string> expected = {"stream"};
    if (output_existed) {
        expected.push_back("stream.kmr");
        EXPECT_EQ(read("stream.kmr"), older) << "the older output stays whole";
        if (runs_natively()) {
            EXPECT_EQ(stat_of(path("stream.kmr")).st_mode & 07777, 0604u);
        }
    }
    EXPECT_EQ(visible_names(dir), expected) << "nothing partial under the output's name";
    if (runs_natively()) {
        EXPECT_EQ(names_in(dir), expected) << "nothing left at all";
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, Killed, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Existing" : "New"; });

// A successful run over an existing output replaces its bytes and keeps what
// describes the file: its mode, owner and group, its access control list and
// extended attributes; under Wine, the hidden attribute, which Wine keeps in
// an extended attribute of its own.
static bool have_acl_tools() {
    return std::system(
               "command -v setfacl >/dev/null 2>&1 && command -v getfacl >/dev/null 2>&1") == 0;
}

static std::string command_output(const std::string &command) {
    std::string out;
    FILE *p = popen(command.c_str(), "r");
    if (p == nullptr)
        return out;
    char buf[512];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    pclose(p);
    return out;
}

static std::string attribute(const std::string &path, const char *name) {
    char value[256];
    ssize_t n = getxattr(path.c_str(), name, value, sizeof value);
    return n < 0 ? "" : std::string(value, static_cast<size_t>(n));
}

TEST_F(Folder, ReplacedOutputKeepsWhatDescribesIt) {
    const std::string plain = awkward_bytes(3 * 65536 + 7);
    write("a.txt", plain);
    write("a.txt.kmr", "older");
    const std::string out = path("a.txt.kmr");
    const ino_t older_inode = stat_of(out).st_ino;
    if (runs_natively()) {
        ASSERT_EQ(chmod(out.c_str(), 0604), 0);
        ASSERT_EQ(setxattr(out.c_str(), "user.origin", "scanner", 7, 0), 0);
    } else {
        ASSERT_EQ(setxattr(out.c_str(), "user.DOSATTRIB", "0x2", 3, 0), 0) << "hidden";
    }
    const bool owner = can_change_users();
    if (owner) {
        ASSERT_EQ(chown(out.c_str(), NOBODY, NOGROUP), 0);
    }
    const bool acl = runs_natively() && have_acl_tools();
    std::string acl_before;
    if (acl) {
        ASSERT_EQ(std::system(("setfacl -m u:daemon:r '" + out + "'").c_str()), 0);
        acl_before = command_output("getfacl -n --omit-header '" + out + "'");
        ASSERT_NE(acl_before.find("user:1:r--"), std::string::npos) << acl_before;
    }
    const mode_t mode_before = stat_of(out).st_mode;

    RunResult r = run_program(dir, {"a.txt", "key"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(read("a.txt.kmr") == model_encrypt(plain, "key")) << "the new bytes";
    const struct stat st = stat_of(out);
    EXPECT_NE(st.st_ino, older_inode) << "a new file took the name";
    EXPECT_EQ(names_in(dir), std::vector<std::string>({"a.txt", "a.txt.kmr"}));
    if (!runs_natively()) {
        EXPECT_TRUE(std::strtoul(attribute(out, "user.DOSATTRIB").c_str(), nullptr, 16) & 0x2)
            << "still hidden";
        return;
    }
    EXPECT_EQ(st.st_mode, mode_before);
    EXPECT_EQ(attribute(out, "user.origin"), "scanner");
    if (owner) {
        EXPECT_EQ(st.st_uid, NOBODY);
        EXPECT_EQ(st.st_gid, NOGROUP);
    }
    if (acl) {
        EXPECT_EQ(command_output("getfacl -n --omit-header '" + out + "'"), acl_before);
    }
}

// Under Wine: a replaced output shows the attributes the older one had, as
// attrib lists them, and not those of the hidden file that took its place:
// an ordinary output stays visible, a system file stays one.
class ReplacedAttributes : public Folder, public ::testing::WithParamInterface<const char *> {};

// The attribute letters attrib lists before a file's path (Z:\...).
static std::string attrib_letters(const std::string &listed) {
    const size_t drive = listed.find(":\\");
    return drive == std::string::npos || drive == 0 ? listed : listed.substr(0, drive - 1);
}

TEST_P(ReplacedAttributes, AsAttribShowedThemBefore) {
    if (runs_natively())
        GTEST_SKIP() << "Windows file attributes";
    write("a.txt", "plain");
    write("a.txt.kmr", "older");
    const std::string set = GetParam();
    if (!set.empty()) {
        RunResult r = run_launched(dir, "cmd", {"/c", "attrib", set, "a.txt.kmr"});
        ASSERT_EQ(r.status, 0) << r.out;
    }
    const RunResult before = run_launched(dir, "cmd", {"/c", "attrib", "a.txt.kmr"});
    ASSERT_NE(before.out.find("a.txt.kmr"), std::string::npos) << before.out;
    const std::string letters = attrib_letters(before.out);
    EXPECT_EQ(letters.find('H'), std::string::npos) << before.out;
    EXPECT_EQ(letters.find('S') != std::string::npos, !set.empty()) << before.out;
    RunResult r = run_program(dir, {"a.txt", "key"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(read("a.txt.kmr"), model_encrypt("plain", "key"));
    const RunResult after = run_launched(dir, "cmd", {"/c", "attrib", "a.txt.kmr"});
    EXPECT_EQ(attrib_letters(after.out), letters) << after.out;
}

INSTANTIATE_TEST_SUITE_P(Outputs, ReplacedAttributes, ::testing::Values("", "+s"),
                         [](const auto &info) {
                             return std::string(info.param).empty() ? std::string("Ordinary")
                                                                    : std::string("System");
                         });

// An output that differs from a new file in its group alone, or on a file
// system without extended attributes (flistxattr answers ENOTSUP), is still
// replaced whole by a new file, not copied into: a new inode, with the
// output's group and mode.
struct ReplacedCase {
    const char *name;
    gid_t group;    // the output's; a new file of root's has group 0
    bool no_xattrs; // the fault shim's XALTEP_NO_XATTRS
    friend void PrintTo(const ReplacedCase &c, std::ostream *os) { *os << c.name; }
};

class ReplacedWhole : public Folder, public ::testing::WithParamInterface<ReplacedCase> {};

TEST_P(ReplacedWhole, ByANewFile) {
    const ReplacedCase c = GetParam();
    if (!can_change_users())
        GTEST_SKIP() << "needs root on Linux to give the output another group";
    const std::string plain = awkward_bytes(70000);
    write("a.txt", plain);
    write("a.txt.kmr", "older");
    const std::string out = path("a.txt.kmr");
    ASSERT_EQ(chown(out.c_str(), geteuid(), c.group), 0);
    ASSERT_EQ(chmod(out.c_str(), 0640), 0);
    const struct stat before = stat_of(out);
    const bool no_xattrs = c.no_xattrs;
    RunResult r = run_program(dir, {"a.txt", "key"}, "", [no_xattrs] {
        if (!no_xattrs)
            return;
        setenv("LD_PRELOAD", XALTEP_OUTPUT_FAULTS, 1);
        setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
        setenv("XALTEP_NO_XATTRS", "1", 1);
    });
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(read("a.txt.kmr") == model_encrypt(plain, "key"));
    const struct stat after = stat_of(out);
    EXPECT_NE(after.st_ino, before.st_ino) << "a new file took the name";
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(names_in(dir), std::vector<std::string>({"a.txt", "a.txt.kmr"}));
}

INSTANTIATE_TEST_SUITE_P(Outputs, ReplacedWhole,
                         ::testing::Values(ReplacedCase{"GroupAloneDiffers", 1, false},
                                           ReplacedCase{"NoExtendedAttributes", 0, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// Where a link from the descriptor itself is refused (AT_EMPTY_PATH, which
// kernels before 6.10 allow only with a privilege), the unnamed file is linked
// in through /proc: new and existing outputs both take their names.
TEST_F(Folder, LinkedInWithoutTheDescriptorsOwnLink) {
    if (!runs_natively())
        GTEST_SKIP() << "the Windows program has no unnamed files";
    const std::string plain = awkward_bytes(70000);
    write("a.txt", plain);
    const ChildSetup refusing = [] {
        setenv("LD_PRELOAD", XALTEP_OUTPUT_FAULTS, 1);
        setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
        setenv("XALTEP_REFUSE_EMPTY_PATH", "1", 1);
    };
    RunResult r = run_program(dir, {"a.txt", "key"}, "", refusing);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(read("a.txt.kmr") == model_encrypt(plain, "key")) << "a new output";
    r = run_program(dir, {"a.txt", "other key"}, "", refusing);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(read("a.txt.kmr") == model_encrypt(plain, "other key")) << "over an output";
    EXPECT_EQ(names_in(dir), std::vector<std::string>({"a.txt", "a.txt.kmr"}));
}

// Outputs that keep their shape: every name of a hard-linked file shows the
// new bytes (they are copied into the file), a symbolic link stays and its
// target gets the bytes (it is replaced, or on Windows copied into), and a
// device node at the output's own name is written.
enum class InPlace { HardLink, SymbolicLink, Device };

struct InPlaceCase {
    const char *name;
    InPlace kind;
    friend void PrintTo(const InPlaceCase &c, std::ostream *os) { *os << c.name; }
};

class WrittenInPlace : public Folder, public ::testing::WithParamInterface<InPlaceCase> {};

TEST_P(WrittenInPlace, KeepsTheOutputsShape) {
    const InPlaceCase c = GetParam();
    const std::string plain = awkward_bytes(70000);
    const std::string cipher = model_encrypt(plain, "key");
    write("a.txt", plain);
    std::vector<std::string> expected = {"a.txt", "a.txt.kmr"};
    if (c.kind == InPlace::HardLink) {
        write("other name", std::string(100000, 'z'));
        std::filesystem::create_hard_link(path("other name"), path("a.txt.kmr"));
        expected.push_back("other name");
    } else if (c.kind == InPlace::SymbolicLink) {
        write("target.bin", std::string(100000, 'z'));
        ASSERT_EQ(chmod(path("target.bin").c_str(), 0604), 0);
        std::filesystem::create_symlink("target.bin", path("a.txt.kmr"));
        expected.push_back("target.bin");
    } else if (!runs_natively() ||
               mknod(path("a.txt.kmr").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        GTEST_SKIP() << "no device node can be made here (needs Linux and root)";
    }
    const ino_t inode = stat_of(path("a.txt.kmr")).st_ino;
    RunResult r = run_program(dir, {"a.txt", "key"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, report("a.txt", "a.txt.kmr", false));
    EXPECT_EQ(names_in(dir), expected);
    const struct stat st = stat_of(path("a.txt.kmr"));
    EXPECT_EQ(st.st_ino, inode) << "the same directory entry";
    if (c.kind == InPlace::HardLink) {
        EXPECT_TRUE(read("other name") == cipher) << "both names show the new bytes";
        EXPECT_TRUE(read("a.txt.kmr") == cipher);
    } else if (c.kind == InPlace::SymbolicLink) {
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays";
        EXPECT_TRUE(read("target.bin") == cipher) << "its target has the bytes";
        if (runs_natively()) {
            EXPECT_EQ(stat_of(path("target.bin")).st_mode & 07777, 0604u) << "and its mode";
        }
    } else {
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device stays";
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, WrittenInPlace,
                         ::testing::Values(InPlaceCase{"HardLinked", InPlace::HardLink},
                                           InPlaceCase{"SymbolicLink", InPlace::SymbolicLink},
                                           InPlaceCase{"DeviceNode", InPlace::Device}),
                         [](const auto &info) { return std::string(info.param.name); });

// Another user, who may write an output but not give a new file its owner,
// writes in place: the output keeps its owner and mode. An output that user
// may not write is refused as before and left untouched; the temporary route
// opens nothing that in-place writing would not.
struct OtherUserCase {
    const char *name;
    mode_t output_mode;
    bool succeeds;
    // The output is the user's own, group daemon (which the user is not in),
    // in a folder that gives new files that group: a new file can have the
    // owner and group, but the kernel drops the setgid bit that the user
    // asks for. The mode is checked once more, and the file written in place.
    bool own_setgid_output = false;
    // On a file system without unnamed files: the hidden file made first,
    // which cannot take the output's owner, is dropped, name and all, and a
    // second one is copied in.
    bool without_unnamed_files = false;
    friend void PrintTo(const OtherUserCase &c, std::ostream *os) { *os << c.name; }
};

// A copy of a preloaded shim that every user may read, while it lives: the
// build's own folders may be closed to others.
class ShimForEveryone {
  public:
    explicit ShimForEveryone(const std::string &shim) {
        std::string folder = ::testing::TempDir() + "xaltep_shim_XXXXXX";
        if (mkdtemp(&folder[0]) == nullptr)
            return;
        dir_ = folder;
        std::error_code ec;
        const std::string copy = folder + "/shim.so";
        std::filesystem::copy_file(shim, copy, ec);
        if (!ec && chmod(folder.c_str(), 0755) == 0 && chmod(copy.c_str(), 0644) == 0)
            path_ = copy;
    }
    ~ShimForEveryone() {
        std::error_code ec;
        if (!dir_.empty())
            std::filesystem::remove_all(dir_, ec);
    }
    ShimForEveryone(const ShimForEveryone &) = delete;
    ShimForEveryone &operator=(const ShimForEveryone &) = delete;
    const std::string &path() const { return path_; }

  private:
    std::string dir_, path_;
};

class OtherUser : public Folder, public ::testing::WithParamInterface<OtherUserCase> {};

TEST_P(OtherUser, WritesOnlyWhatItMay) {
    const OtherUserCase c = GetParam();
    if (!can_change_users())
        GTEST_SKIP() << "needs root on Linux to run the program as another user";
    const std::string plain = awkward_bytes(70000);
    write("a.txt", plain);
    ASSERT_EQ(chmod(path("a.txt").c_str(), 0644), 0);
    write("a.txt.kmr", "root's older output");
    ChildSetup setup = as_nobody(dir);
    if (c.own_setgid_output) {
        const gid_t daemon_group = 1;
        ASSERT_EQ(chown(path("a.txt.kmr").c_str(), NOBODY, daemon_group), 0);
        ASSERT_EQ(chown(dir.c_str(), 0, daemon_group), 0);
        ASSERT_EQ(chmod(dir.c_str(), 02777), 0);
    }
    ASSERT_EQ(chmod(path("a.txt.kmr").c_str(), c.output_mode), 0);
    const struct stat before = stat_of(path("a.txt.kmr"));

    ProgramForEveryone program;
    ASSERT_TRUE(program.ready());
    ShimForEveryone shim(XALTEP_NO_UNNAMED_FILES);
    if (c.without_unnamed_files) {
        ASSERT_FALSE(shim.path().empty());
        const std::string preload = shim.path();
        setup = [preload, setup] {
            setenv("LD_PRELOAD", preload.c_str(), 1);
            setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
            setup();
        };
    }
    RunResult r = run_program(dir, {"a.txt", "key"}, "", setup);
    const struct stat after = stat_of(path("a.txt.kmr"));
    EXPECT_EQ(names_in(dir), std::vector<std::string>({"a.txt", "a.txt.kmr"}));
    EXPECT_EQ(after.st_ino, before.st_ino) << "written in place";
    EXPECT_EQ(after.st_uid, before.st_uid) << "the owner stays";
    EXPECT_EQ(after.st_gid, before.st_gid);
    // Linux drops the setgid bit at a write by a user outside the file's group.
    const mode_t dropped = c.own_setgid_output ? S_ISGID : 0;
    EXPECT_EQ(after.st_mode & ~dropped, before.st_mode & ~dropped);
    if (c.succeeds) {
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.err, "") << "the shim, if any, preloaded";
        EXPECT_TRUE(read("a.txt.kmr") == model_encrypt(plain, "key"));
    } else {
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.out, WRITE_ERROR);
        EXPECT_EQ(read("a.txt.kmr"), "root's older output");
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, OtherUser,
                         ::testing::Values(OtherUserCase{"WritableByAll", 0666, true},
                                           OtherUserCase{"ReadOnlyToThem", 0644, false},
                                           OtherUserCase{"OwnSetgidOutput", 02760, true, true},
                                           OtherUserCase{"WritableByAllWithoutUnnamedFiles", 0666,
                                                         true, false, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// A FIFO as the output, with no reader: opening it waits, and Ctrl-C or kill
// ends that wait as it ends any command. The FIFO stays, and nothing else is made.
static bool waits_in_fifo_open(pid_t pid) {
    std::ifstream wchan("/proc/" + std::to_string(pid) + "/wchan");
    std::string where;
    wchan >> where;
    return where == "wait_for_partner" || where == "fifo_open";
}

class FifoOutput : public Folder, public ::testing::WithParamInterface<int> {};

TEST_P(FifoOutput, WaitForAReaderEndsOnASignal) {
    if (!runs_natively())
        GTEST_SKIP() << "Windows has no FIFOs in its file system";
    write("a.txt", "plain");
    ASSERT_EQ(mkfifo(path("a.txt.kmr").c_str(), 0600), 0);
    StartedProgram program(dir, {"a.txt", "key"}, [] {
        for (int signo : {SIGINT, SIGTERM})
            signal(signo, SIG_DFL);
    });
    const auto deadline = Clock::now() + WAIT_LIMIT;
    while (!waits_in_fifo_open(program.pid()) && !program.ended() && Clock::now() < deadline)
        std::this_thread::sleep_for(2ms);
    ASSERT_TRUE(waits_in_fifo_open(program.pid())) << "the program waits for a reader";
    kill(program.pid(), GetParam());
    RunResult r = program.finish(5000);
    EXPECT_FALSE(r.timed_out) << "the signal ends the wait";
    EXPECT_EQ(r.signal, GetParam());
    EXPECT_TRUE(S_ISFIFO(stat_of(path("a.txt.kmr")).st_mode)) << "the FIFO stays";
    EXPECT_EQ(names_in(dir), std::vector<std::string>({"a.txt", "a.txt.kmr"}));
}

INSTANTIATE_TEST_SUITE_P(Signals, FifoOutput, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto &info) { return info.param == SIGINT ? "Int" : "Term"; });

// A symbolic link to nothing as the output is refused: following it would
// create a file wherever it points.
TEST_F(Folder, DanglingLinkAsOutputIsRefused) {
    if (!runs_natively())
        GTEST_SKIP() << "Wine hides a link that leads nowhere from a Windows program: the "
                        "folder does not list it, and a file made under its name lands where "
                        "it points";
    write("a.txt", "plain");
    std::filesystem::create_directory(path("elsewhere"));
    std::filesystem::create_symlink(path("elsewhere/target"), path("a.txt.kmr"));
    RunResult r = run_program(dir, {"a.txt", "key"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, WRITE_ERROR);
    EXPECT_TRUE(names_in(path("elsewhere")).empty()) << "nothing is created where it points";
    EXPECT_TRUE(std::filesystem::is_symlink(path("a.txt.kmr"))) << "the link stays";
    EXPECT_EQ(names_in(dir), std::vector<std::string>({"a.txt", "a.txt.kmr", "elsewhere"}));
}

// Two runs writing one output at once, with different keys: the output is
// always the output of a run that succeeded, alone, never a mix. A run that
// found no output when it opened it keeps the file the other run put there
// meanwhile, and fails with a write error; over a hard-linked output, which
// both copy into, both succeed on Linux. On Windows a run may also find the
// output held by the other while that one replaces it.
class Racing : public Folder, public ::testing::WithParamInterface<bool> {};

TEST_P(Racing, RunsNeverMixTheirOutputs) {
    const bool hard_linked = GetParam();
    if (hard_linked && !runs_natively())
        GTEST_SKIP() << "the Windows program's copies into one output do not take turns";
    const std::string plain = awkward_bytes(4 * 1024 * 1024 + 3);
    write("a.txt", plain);
    if (hard_linked) {
        write("a.txt.kmr", "older");
        std::filesystem::create_hard_link(path("a.txt.kmr"), path("other name"));
    }
    const std::string keys[2] = {"first key", "second key"};
    const std::string outputs[2] = {model_encrypt(plain, keys[0]), model_encrypt(plain, keys[1])};
    const int tries = runs_natively() ? 20 : 6;
    int refused = 0;
    for (int i = 0; i < tries; i++) {
        StartedProgram first(dir, {"a.txt", keys[0]});
        StartedProgram second(dir, {"a.txt", keys[1]});
        const RunResult r[2] = {first.finish(FINISH_MS), second.finish(FINISH_MS)};
        const std::string got = read("a.txt.kmr");
        bool matched = false;
        for (int k = 0; k < 2; k++) {
            if (r[k].status == 0) {
                matched = matched || got == outputs[k];
                continue;
            }
            refused++;
            EXPECT_FALSE(runs_natively() && hard_linked) << "try " << i << ": " << r[k].out;
            if (runs_natively()) {
                EXPECT_NE(r[k].err.find("meanwhile: kept"), std::string::npos) << r[k].err;
            }
            EXPECT_EQ(r[k].status, 3);
            EXPECT_TRUE(r[k].out == WRITE_ERROR ||
                        r[k].out == report("a.txt", "a.txt.kmr", false) + WRITE_ERROR)
                << r[k].out;
        }
        ASSERT_TRUE(matched) << "try " << i << ": not one successful run's output alone";
        if (hard_linked) {
            ASSERT_TRUE(read("other name") == got) << "try " << i;
        }
    }
    std::vector<std::string> names = names_in(dir);
    if (!runs_natively()) {
        // Wine's ReplaceFileW moves the replaced file aside as rf<n>.tmp first,
        // and leaves it there when it fails.
        names.erase(std::remove_if(names.begin(), names.end(),
                                   [](const std::string &n) {
                                       return n.rfind("rf", 0) == 0 && n.size() > 6 &&
                                              n.compare(n.size() - 4, 4, ".tmp") == 0;
                                   }),
                    names.end());
    }
    std::vector<std::string> expected = {"a.txt", "a.txt.kmr"};
    if (hard_linked)
        expected.push_back("other name");
    EXPECT_EQ(names, expected);
    std::cout << "[          ] runs refused: " << refused << " of " << 2 * tries << "\n";
}

INSTANTIATE_TEST_SUITE_P(Outputs, Racing, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "HardLinked" : "Plain"; });

// A run copying into a hard-linked output waits while another holds the
// output's lock, and touches nothing meanwhile: the output stays as it was,
// and SIGTERM during the wait leaves the older bytes under both names.
static bool waits_in_flock(pid_t pid) {
    std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    syscall >> number;
    return number == SYS_flock;
}

TEST_F(Folder, CopyInPlaceWaitsForTheLock) {
    if (!runs_natively())
        GTEST_SKIP() << "the Windows program's copies into one output do not take turns";
    write("a.txt", awkward_bytes(70000));
    const std::string older = awkward_bytes(100000).substr(11);
    write("a.txt.kmr", older);
    std::filesystem::create_hard_link(path("a.txt.kmr"), path("other name"));
    const int held = open(path("other name").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    StartedProgram program(dir, {"a.txt", "key"}, [] { signal(SIGTERM, SIG_DFL); });
    const auto deadline = Clock::now() + WAIT_LIMIT;
    while (!waits_in_flock(program.pid()) && !program.ended() && Clock::now() < deadline)
        std::this_thread::sleep_for(2ms);
    EXPECT_TRUE(waits_in_flock(program.pid())) << "the run waits for the lock";
    std::this_thread::sleep_for(1s);
    EXPECT_FALSE(program.ended()) << "and still waits a second later";
    EXPECT_TRUE(read("a.txt.kmr") == older) << "the output untouched while it waits";
    kill(program.pid(), SIGTERM);
    RunResult r = program.finish(FINISH_MS);
    close(held);
    EXPECT_EQ(r.signal, SIGTERM) << "exit status " << r.status;
    EXPECT_TRUE(read("a.txt.kmr") == older);
    EXPECT_TRUE(read("other name") == older);
    EXPECT_EQ(names_in(dir), std::vector<std::string>({"a.txt", "a.txt.kmr", "other name"}));
}

// Where the file system has no unnamed files, the output is written to a
// hidden file beside it, which every failure and interrupt removes.
class WithoutUnnamedFiles : public Folder {
  protected:
    void SetUp() override {
        Folder::SetUp();
        if (!runs_natively())
            GTEST_SKIP() << "the Windows program always writes a hidden file";
    }
    static void preload() {
        setenv("LD_PRELOAD", XALTEP_NO_UNNAMED_FILES, 1);
        setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
    }
};

TEST_F(WithoutUnnamedFiles, NewAndExistingOutputs) {
    const std::string plain = awkward_bytes(70000);
    write("a.txt", plain);
    ASSERT_EQ(chmod(path("a.txt").c_str(), 0640), 0);
    RunResult r = run_program(dir, {"a.txt", "key"}, "", preload);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(read("a.txt.kmr") == model_encrypt(plain, "key"));
    EXPECT_EQ(stat_of(path("a.txt.kmr")).st_mode & 07777, 0640u);

    ASSERT_EQ(chmod(path("a.txt.kmr").c_str(), 0604), 0);
    r = run_program(dir, {"a.txt", "other key"}, "", preload);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(read("a.txt.kmr") == model_encrypt(plain, "other key"));
    EXPECT_EQ(stat_of(path("a.txt.kmr")).st_mode & 07777, 0604u);
    EXPECT_EQ(names_in(dir), std::vector<std::string>({"a.txt", "a.txt.kmr"}));
}

TEST_F(WithoutUnnamedFiles, FailureRemovesTheHiddenFile) {
    write("a.txt", awkward_bytes(6 * 65536));
    write("a.txt.kmr", "older");
    RunResult r = run_program(dir, {"a.txt", "key"}, "", [] {
        preload();
        struct rlimit rl = {65536, 65536};
        setrlimit(RLIMIT_FSIZE, &rl);
    });
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, report("a.txt", "a.txt.kmr", false) + WRITE_ERROR);
    EXPECT_EQ(read("a.txt.kmr"), "older");
    EXPECT_EQ(names_in(dir), std::vector<std::string>({"a.txt", "a.txt.kmr"}));
}

TEST_F(WithoutUnnamedFiles, InterruptRemovesTheHiddenFile) {
    ASSERT_EQ(mkfifo(path("stream").c_str(), 0600), 0);
    FifoWriter fifo;
    ASSERT_TRUE(fifo.open(path("stream")));
    StartedProgram program(dir, {"stream", "key"}, [] {
        preload();
        signal(SIGTERM, SIG_DFL);
    });
    ASSERT_TRUE(send_and_wait(fifo, program, dir, awkward_bytes(70000)));
    EXPECT_EQ(names_in(dir).size(), 2u) << "the input and the hidden file";
    kill(program.pid(), SIGTERM);
    RunResult r = program.finish(FINISH_MS);
    fifo.close();
    EXPECT_EQ(r.signal, SIGTERM);
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"stream"});
}

// An output that must be written in place keeps its older bytes until the run
// is complete: an interrupt mid-stream leaves it as it was, with its inode,
// its names, its owner and mode, and nothing else in its folder or its
// target's. A symbolic link's target is replaced as a plain output is, so
// that even SIGKILL leaves it whole.
enum class Older { HardLinked, OtherUsers, LinkedTarget };

struct OlderCase {
    const char *name;
    Older kind;
    int signo;
    friend void PrintTo(const OlderCase &c, std::ostream *os) { *os << c.name; }
};

class OlderOutputSurvives : public Folder, public ::testing::WithParamInterface<OlderCase> {};

TEST_P(OlderOutputSurvives, AnInterrupt) {
    const OlderCase c = GetParam();
    if (!runs_natively() && c.signo == SIGTERM)
        GTEST_SKIP() << "Wine passes only SIGINT on to a Windows program, as Ctrl-C";
    if (c.kind == Older::OtherUsers && !can_change_users())
        GTEST_SKIP() << "needs root on Linux to run the program as another user";
    const std::string older = awkward_bytes(100000).substr(300);
    std::string file = "stream.kmr"; // where the older bytes are
    std::vector<std::string> expected = {"stream", "stream.kmr"};
    ASSERT_EQ(mkfifo(path("stream").c_str(), 0666), 0);
    ASSERT_EQ(chmod(path("stream").c_str(), 0666), 0);
    if (c.kind == Older::LinkedTarget) {
        std::filesystem::create_directory(path("elsewhere"));
        file = "elsewhere/older.bin";
        write(file, older);
        ASSERT_EQ(chmod(path(file).c_str(), 0604), 0);
        std::filesystem::create_symlink("elsewhere/older.bin", path("stream.kmr"));
        expected.insert(expected.begin(), "elsewhere");
    } else {
        write(file, older);
    }
    if (c.kind == Older::HardLinked) {
        std::filesystem::create_hard_link(path(file), path("other name"));
        expected.insert(expected.begin(), "other name");
    }
    if (c.kind == Older::OtherUsers) {
        ASSERT_EQ(chmod(path(file).c_str(), 0666), 0);
    }
    const struct stat before = stat_of(path(file));
    std::unique_ptr<ProgramForEveryone> copy;
    ChildSetup other;
    if (c.kind == Older::OtherUsers) {
        copy = std::make_unique<ProgramForEveryone>();
        ASSERT_TRUE(copy->ready());
        other = as_nobody(dir);
    }
    const int signo = c.signo;
    FifoWriter fifo;
    ASSERT_TRUE(fifo.open(path("stream")));
    StartedProgram program(dir, {"stream", "key"}, [signo, other] {
        signal(signo, SIG_DFL);
        if (other)
            other();
    });
    const std::string part = awkward_bytes(70000);
    ASSERT_TRUE(send_and_wait(fifo, program, dir, part));
    kill(program.pid(), signo);
    if (!runs_natively() && signo == SIGINT) {
        // The Windows program notices Ctrl-C between blocks: feed it until it does.
        const auto deadline = Clock::now() + WAIT_LIMIT;
        while (!program.ended() && Clock::now() < deadline && fifo.write(part.substr(0, 1000)))
            std::this_thread::sleep_for(20ms);
    }
    RunResult r = program.finish(FINISH_MS);
    fifo.close();
    if (runs_natively() || signo == SIGKILL) {
        EXPECT_EQ(r.signal, signo) << "exit status " << r.status;
    } else {
        EXPECT_EQ(r.status, 0x3A) << "STATUS_CONTROL_C_EXIT (0xC000013A)";
    }

    EXPECT_TRUE(read(file) == older) << "the older bytes, exactly";
    const struct stat after = stat_of(path(file));
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, before.st_nlink);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    if (c.kind == Older::HardLinked) {
        EXPECT_EQ(after.st_nlink, 2u);
        EXPECT_TRUE(read("other name") == older);
    }
    if (c.kind == Older::LinkedTarget) {
        EXPECT_TRUE(std::filesystem::is_symlink(path("stream.kmr"))) << "the link stays";
    }
    if (runs_natively() || signo != SIGKILL) {
        EXPECT_EQ(names_in(dir), expected) << "nothing else is left";
        if (c.kind == Older::LinkedTarget) {
            EXPECT_EQ(names_in(path("elsewhere")), std::vector<std::string>{"older.bin"});
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, OlderOutputSurvives,
    ::testing::Values(OlderCase{"HardLinkedTerm", Older::HardLinked, SIGTERM},
                      OlderCase{"HardLinkedInt", Older::HardLinked, SIGINT},
                      OlderCase{"OtherUsersTerm", Older::OtherUsers, SIGTERM},
                      OlderCase{"LinkedTargetKill", Older::LinkedTarget, SIGKILL},
                      OlderCase{"LinkedTargetTerm", Older::LinkedTarget, SIGTERM},
                      OlderCase{"LinkedTargetInt", Older::LinkedTarget, SIGINT}),
    [](const auto &info) { return std::string(info.param.name); });

// Another user's writable output (0666) in a folder that user may not write:
// no temporary can be made beside it, so the output is written to an unnamed
// file where temporaries go ($TMPDIR, or /tmp when $TMPDIR is not set or
// gives no file) and copied in only when complete. A file-size limit met on
// the way (ulimit -f 100), SIGTERM and SIGKILL mid-stream leave the older
// output byte for byte, the same file with its owner and mode, and nothing in
// $TMPDIR; a complete run copies the new bytes in.
enum class Ending { Complete, FileSizeLimit, Term, Kill };
enum class TempFolder { Given, Unset, Missing };

struct NoRoomCase {
    const char *name;
    Ending ending;
    TempFolder temp_folder = TempFolder::Given;
    friend void PrintTo(const NoRoomCase &c, std::ostream *os) { *os << c.name; }
};

class NoRoomBeside : public Folder, public ::testing::WithParamInterface<NoRoomCase> {};

TEST_P(NoRoomBeside, OlderOutputStaysUntilTheCopy) {
    const Ending ending = GetParam().ending;
    const TempFolder temp_folder = GetParam().temp_folder;
    if (!can_change_users())
        GTEST_SKIP() << "needs root on Linux to run the program as another user";
    const bool midstream = ending == Ending::Term || ending == Ending::Kill;
    const std::string plain = awkward_bytes(150000);
    const std::string older = awkward_bytes(200000).substr(17);
    if (midstream) {
        ASSERT_EQ(mkfifo(path("in.bin").c_str(), 0666), 0);
    } else {
        write("in.bin", plain);
    }
    ASSERT_EQ(chmod(path("in.bin").c_str(), 0666), 0);
    write("in.bin.kmr", older);
    ASSERT_EQ(chmod(path("in.bin.kmr").c_str(), 0666), 0);
    std::filesystem::create_directory(path("tmp"));
    ASSERT_EQ(chmod(path("tmp").c_str(), 01777), 0);
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0) << "a folder the user may not write";
    const struct stat before = stat_of(path("in.bin.kmr"));
    ProgramForEveryone copy;
    ASSERT_TRUE(copy.ready());
    const std::string tmp = path("tmp");
    const std::string tmpdir = temp_folder == TempFolder::Missing ? path("missing") : tmp;
    // Where the temporary, an unnamed file, shows in the program's descriptors.
    const std::string written_below = temp_folder == TempFolder::Given ? dir : "/tmp";
    const ChildSetup nobody = as_user(NOBODY, NOGROUP);
    const ChildSetup setup = [tmpdir, temp_folder, ending, nobody] {
        if (temp_folder == TempFolder::Unset)
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", tmpdir.c_str(), 1);
        signal(SIGTERM, SIG_DFL);
        if (ending == Ending::FileSizeLimit) {
            struct rlimit rl = {100 * 1024, 100 * 1024};
            setrlimit(RLIMIT_FSIZE, &rl);
        }
        nobody();
    };
    RunResult r;
    if (midstream) {
        FifoWriter fifo;
        ASSERT_TRUE(fifo.open(path("in.bin")));
        StartedProgram program(dir, {"in.bin", "key"}, setup);
        ASSERT_TRUE(send_and_wait(fifo, program, written_below, plain.substr(0, 70000)));
        kill(program.pid(), ending == Ending::Term ? SIGTERM : SIGKILL);
        r = program.finish(FINISH_MS);
        fifo.close();
        EXPECT_EQ(r.signal, ending == Ending::Term ? SIGTERM : SIGKILL) << r.status;
    } else {
        r = run_program(dir, {"in.bin", "key"}, "", setup);
    }
    if (ending == Ending::Complete) {
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_TRUE(read("in.bin.kmr") == model_encrypt(plain, "key"));
    } else {
        EXPECT_TRUE(read("in.bin.kmr") == older) << "the older bytes, exactly";
    }
    if (ending == Ending::FileSizeLimit) {
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.out, report("in.bin", "in.bin.kmr", false) + WRITE_ERROR);
        EXPECT_EQ(r.err, cause_line("in.bin.kmr", "File too large"));
    }
    const struct stat after = stat_of(path("in.bin.kmr"));
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(names_in(dir), std::vector<std::string>({"in.bin", "in.bin.kmr", "tmp"}));
    EXPECT_TRUE(names_in(tmp).empty()) << "the temporary had no name";
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, NoRoomBeside,
    ::testing::Values(NoRoomCase{"Complete", Ending::Complete},
                      NoRoomCase{"FileSizeLimit", Ending::FileSizeLimit},
                      NoRoomCase{"Term", Ending::Term}, NoRoomCase{"Kill", Ending::Kill},
                      NoRoomCase{"TermTmpdirUnset", Ending::Term, TempFolder::Unset},
                      NoRoomCase{"TermTmpdirMissing", Ending::Term, TempFolder::Missing}),
    [](const auto &info) { return std::string(info.param.name); });

// The folder where a Windows program's temporaries go (%TEMP%), as a Linux
// path; empty when Wine does not tell.
static std::string windows_temp_folder(const std::string &dir) {
    RunResult r = run_launched(dir, "cmd", {"/c", "echo", "%TEMP%"});
    if (r.status != 0 || r.out.size() < 2)
        return "";
    r = run_launched(dir, "winepath", {"-u", r.out.substr(0, r.out.size() - 1)});
    if (r.status != 0 || r.out.size() < 2)
        return "";
    return r.out.substr(0, r.out.size() - 1);
}

// An existing output in a folder so deep that no hidden name, not even the
// short one, fits beside it in the name buffer (260 units): the decrypted
// output is written where temporaries go, in a file the system deletes when
// it is closed, and copied in. The run is done, and the plain text is left
// nowhere in %TEMP%.
TEST_F(Folder, NoRoomForAHiddenNameLeavesNothingInTemp) {
    if (runs_natively())
        GTEST_SKIP() << "the name buffer is 260 units on Windows; on Linux an unnamed file "
                        "needs no name";
    const std::string temp = windows_temp_folder(dir);
    ASSERT_FALSE(temp.empty()) << "Wine does not tell where %TEMP% is";
    // The output, deep/a, takes 255 units; the shortest hidden name beside
    // it, deep/.xaltep.PID-0, at least 265.
    const std::string deep = path_of_length(dir, 253, "f", true);
    std::filesystem::create_directories(deep);
    const std::string plain = "the plain text, decrypted " + awkward_bytes(70000);
    write(deep.substr(dir.size() + 1) + "/a.kmr", model_encrypt(plain, "key"));
    write(deep.substr(dir.size() + 1) + "/a", "an older output");
    const std::vector<std::string> temp_before = names_in(temp);
    RunResult r = run_program(dir, {deep + "/a.kmr", "key"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(read_file(deep + "/a") == plain);
    EXPECT_EQ(names_in(deep), std::vector<std::string>({"a", "a.kmr"}));
    EXPECT_EQ(names_in(temp), temp_before) << "a temporary is left in " << temp;
}

// A hard-linked output on a small disk (a 1 MiB tmpfs, which root cannot
// bypass), the input elsewhere.
class SmallDisk : public Folder {
  protected:
    void TearDown() override {
        if (mounted)
            umount2(path("disk").c_str(), MNT_DETACH);
        Folder::TearDown();
    }
    // False when mounting is not permitted.
    bool mount_disk() {
        std::filesystem::create_directory(path("disk"));
        mounted = mount("xaltep-test", path("disk").c_str(), "tmpfs", 0, "size=1m") == 0;
        return mounted;
    }
    bool mounted = false;
};

// The disk fills while the complete output is written beside the hard-linked
// one: both names keep the older bytes and nothing is left.
TEST_F(SmallDisk, HardLinkedOutputStaysWhole) {
    if (!mount_disk())
        GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    write("a.txt", awkward_bytes(2 * 1024 * 1024));
    std::filesystem::create_symlink("../a.txt", path("disk/a.txt"));
    const std::string older = awkward_bytes(100000).substr(7);
    write("disk/a.txt.kmr", older);
    std::filesystem::create_hard_link(path("disk/a.txt.kmr"), path("disk/other name"));
    RunResult r = run_program(dir, {"disk/a.txt", "key"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, report("disk/a.txt", "disk/a.txt.kmr", false) + WRITE_ERROR);
    EXPECT_TRUE(read("disk/a.txt.kmr") == older);
    EXPECT_TRUE(read("disk/other name") == older);
    EXPECT_EQ(stat_of(path("disk/a.txt.kmr")).st_nlink, 2u);
    EXPECT_EQ(names_in(path("disk")),
              std::vector<std::string>({"a.txt", "a.txt.kmr", "other name"}));
}

// A new output fills the disk: the system's words for a full disk, and
// nothing left. A file of 5000 bytes on the disk leaves room for no whole
// number of 64 KiB blocks, so the last write moves fewer bytes than asked: on
// Windows the system then names no error, and the runtime's code was a stale
// one ("Invalid handle." under Wine).
TEST_F(SmallDisk, FullDiskSaysSo) {
    if (!mount_disk())
        GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    write("a.txt", awkward_bytes(2 * 1024 * 1024));
    write("disk/filler", std::string(5000, 'f'));
    std::filesystem::create_symlink("../a.txt", path("disk/a.txt"));
    RunResult r = run_program(dir, {"disk/a.txt", "key"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, report("disk/a.txt", "disk/a.txt.kmr", false) + WRITE_ERROR);
    EXPECT_EQ(r.err,
              cause_line("disk/a.txt.kmr", system_cause("No space left on device", DISK_FULL)));
    EXPECT_EQ(names_in(path("disk")), std::vector<std::string>({"a.txt", "filler"}));
}

// The complete output fits beside the older one, but the disk fills while it
// is copied in: a failed write in place, which removes the output's own name;
// the other name shows what was copied.
TEST_F(SmallDisk, FullWhileCopyingInPlace) {
    if (!mount_disk())
        GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    write("a.txt", awkward_bytes(600 * 1024));
    std::filesystem::create_symlink("../a.txt", path("disk/a.txt"));
    write("disk/a.txt.kmr", "older");
    std::filesystem::create_hard_link(path("disk/a.txt.kmr"), path("disk/other name"));
    RunResult r = run_program(dir, {"disk/a.txt", "key"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, report("disk/a.txt", "disk/a.txt.kmr", false) + WRITE_ERROR);
    EXPECT_EQ(names_in(path("disk")), std::vector<std::string>({"a.txt", "other name"}));
    EXPECT_EQ(stat_of(path("disk/other name")).st_nlink, 1u);
}

// On a file system without unnamed files that also refuses hidden names, no
// temporary can be made beside the output nor anywhere else: the output is
// written under its own name, and removed by it when the run is interrupted,
// but only while the name still leads to the file written. Mid-run another
// file takes the name of a hard-linked output, and the interrupt leaves that
// file alone.
class WrittenDirectly : public WithoutUnnamedFiles, public ::testing::WithParamInterface<bool> {};

TEST_P(WrittenDirectly, InterruptRemovesOnlyWhatItWrote) {
    const bool output_existed = GetParam();
    const std::string input = "stream";
    const std::string output = input + ".kmr";
    ASSERT_EQ(mkfifo(path(input).c_str(), 0600), 0);
    std::vector<std::string> expected = {input};
    if (output_existed) {
        write(output, "older");
        std::filesystem::create_hard_link(path(output), path("other name"));
        write("replacement", "the replacement");
        expected = {"other name", input, output};
    }
    FifoWriter fifo;
    ASSERT_TRUE(fifo.open(path(input)));
    StartedProgram program(dir, {input, "key"}, [] {
        preload();
        setenv("XALTEP_NO_HIDDEN_NAMES", "1", 1);
        signal(SIGTERM, SIG_DFL);
    });
    ASSERT_TRUE(send_and_wait(fifo, program, dir, awkward_bytes(70000)));
    if (output_existed)
        std::filesystem::rename(path("replacement"), path(output));
    kill(program.pid(), SIGTERM);
    RunResult r = program.finish(FINISH_MS);
    fifo.close();
    EXPECT_EQ(r.signal, SIGTERM);
    EXPECT_EQ(names_in(dir), expected);
    if (output_existed) {
        EXPECT_EQ(read(output), "the replacement");
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, WrittenDirectly, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Existing" : "New"; });

// An output name of 252 bytes leaves no room in a folder entry (255 bytes) for
// the hidden name .NAME.PID-N: the short .xaltep.PID-N stands in. Without
// unnamed files, SIGKILL mid-stream leaves nothing under the output's name
// (an older output whole, the same file), only that hidden file.
class LongOutputName : public WithoutUnnamedFiles, public ::testing::WithParamInterface<bool> {};

TEST_P(LongOutputName, KillLeavesNothingUnderIt) {
    const bool output_existed = GetParam();
    const std::string input(248, 's');
    const std::string output = input + ".kmr";
    const std::string older = awkward_bytes(100000).substr(3);
    ASSERT_EQ(mkfifo(path(input).c_str(), 0600), 0);
    std::vector<std::string> expected = {input};
    ino_t older_inode = 0;
    if (output_existed) {
        write(output, older);
        older_inode = stat_of(path(output)).st_ino;
        expected.push_back(output);
    }
    FifoWriter fifo;
    ASSERT_TRUE(fifo.open(path(input)));
    StartedProgram program(dir, {input, "key"}, preload);
    ASSERT_TRUE(send_and_wait(fifo, program, dir, awkward_bytes(70000)));
    kill(program.pid(), SIGKILL);
    RunResult r = program.finish(FINISH_MS);
    fifo.close();
    EXPECT_EQ(r.signal, SIGKILL);
    EXPECT_EQ(visible_names(dir), expected) << "nothing partial under the output's name";
    if (output_existed) {
        EXPECT_TRUE(read(output) == older);
        EXPECT_EQ(stat_of(path(output)).st_ino, older_inode);
    }
    const std::vector<std::string> names = names_in(dir);
    ASSERT_EQ(names.size(), expected.size() + 1);
    EXPECT_EQ(names[0].rfind(".xaltep.", 0), 0u) << "the short hidden name: " << names[0];
}

INSTANTIATE_TEST_SUITE_P(Outputs, LongOutputName, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Existing" : "New"; });

// The same 252-byte name over an older output, with unnamed files (whose
// complete output takes a hidden name before the rename) and without: the run
// succeeds, a new file takes the name, and nothing else is left.
class LongNameReplaced : public WithoutUnnamedFiles, public ::testing::WithParamInterface<bool> {};

TEST_P(LongNameReplaced, ByANewFile) {
    const bool unnamed_files = GetParam();
    const std::string input(248, 's');
    const std::string output = input + ".kmr";
    const std::string plain = awkward_bytes(70000);
    write(input, plain);
    write(output, "older");
    const ino_t older_inode = stat_of(path(output)).st_ino;
    RunResult r = run_program(dir, {input, "key"}, "", unnamed_files ? ChildSetup() : preload);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(read(output) == model_encrypt(plain, "key"));
    EXPECT_NE(stat_of(path(output)).st_ino, older_inode) << "replaced, not written in place";
    EXPECT_EQ(names_in(dir), std::vector<std::string>({input, output}));
}

INSTANTIATE_TEST_SUITE_P(Outputs, LongNameReplaced, ::testing::Values(true, false),
                         [](const auto &info) { return info.param ? "Unnamed" : "Hidden"; });

// An existing output where no temporary can be made, neither beside it (no
// hidden names) nor anywhere else (no unnamed files): it is written in place
// directly. A success leaves exactly the new
// bytes, none of the longer older output's; a failure mid-stream (a file-size
// limit, which root cannot bypass) leaves no half-written file under the name.
struct DirectCase {
    const char *name;
    size_t input_size;
    rlim_t limit; // RLIMIT_FSIZE, or RLIM_INFINITY
    friend void PrintTo(const DirectCase &c, std::ostream *os) { *os << c.name; }
};

class OverwrittenDirectly : public WithoutUnnamedFiles,
                            public ::testing::WithParamInterface<DirectCase> {};

TEST_P(OverwrittenDirectly, LeavesNoMixOfOldAndNew) {
    const DirectCase c = GetParam();
    const std::string input(246, 's');
    const std::string output = input + ".kmr";
    const std::string plain = awkward_bytes(c.input_size);
    const std::string older = std::string(5000, 'z');
    write(input, plain);
    write(output, older);
    const rlim_t limit = c.limit;
    RunResult r = run_program(dir, {input, "key"}, "", [limit] {
        preload();
        setenv("XALTEP_NO_HIDDEN_NAMES", "1", 1);
        struct rlimit rl = {limit, limit};
        setrlimit(RLIMIT_FSIZE, &rl);
    });
    if (c.limit == RLIM_INFINITY) {
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_TRUE(read(output) == model_encrypt(plain, "key")) << "no older tail";
        EXPECT_EQ(names_in(dir), std::vector<std::string>({input, output}));
        return;
    }
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, report(input, output, false) + WRITE_ERROR);
    EXPECT_EQ(r.err, cause_line(output, "File too large"));
    EXPECT_TRUE(read(input) == plain);
    EXPECT_TRUE(!exists(output) || read(output) == older) << "nothing half-written";
    const std::vector<std::string> names = names_in(dir);
    EXPECT_TRUE(names == std::vector<std::string>{input} ||
                names == std::vector<std::string>({input, output}))
        << names.size() << " names";
}

INSTANTIATE_TEST_SUITE_P(Outputs, OverwrittenDirectly,
                         ::testing::Values(DirectCase{"ShorterInput", 1000, RLIM_INFINITY},
                                           DirectCase{"FileSizeLimit", 400000, 128 * 1024}),
                         [](const auto &info) { return std::string(info.param.name); });

// An interrupt that comes right after the hidden file is created, or the
// output under its own name where no hidden file can be made, waits until the
// file is registered for removal, and then removes it.
struct CreationCase {
    const char *name;
    size_t input_length;
    const char *interrupt; // the fault shim's XALTEP_TERM_AFTER_...
    friend void PrintTo(const CreationCase &c, std::ostream *os) { *os << c.name; }
};

class InterruptAtCreation : public WithoutUnnamedFiles,
                            public ::testing::WithParamInterface<CreationCase> {};

TEST_P(InterruptAtCreation, RemovesWhatWasCreated) {
    const CreationCase c = GetParam();
    const std::string input(c.input_length, 'a');
    write(input, "plain");
    const char *interrupt = c.interrupt;
    RunResult r = run_program(dir, {input, "key"}, "", [interrupt] {
        setenv("LD_PRELOAD", XALTEP_NO_UNNAMED_FILES ":" XALTEP_OUTPUT_FAULTS, 1);
        setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
        setenv(interrupt, "1", 1);
        if (strcmp(interrupt, "XALTEP_TERM_AFTER_OUTPUT") == 0)
            setenv("XALTEP_NO_HIDDEN_NAMES", "1", 1);
        signal(SIGTERM, SIG_DFL);
    });
    EXPECT_EQ(r.signal, SIGTERM) << r.out << r.err;
    EXPECT_EQ(names_in(dir), std::vector<std::string>{input});
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, InterruptAtCreation,
    ::testing::Values(CreationCase{"HiddenFile", 5, "XALTEP_TERM_AFTER_HIDDEN"},
                      CreationCase{"OutputUnderItsOwnName", 246, "XALTEP_TERM_AFTER_OUTPUT"}),
    [](const auto &info) { return std::string(info.param.name); });

// A close that fails, as NFS reports a failed write there: "Error writing
// the file.", status 3. Failing on the temporary (hidden, or unnamed where the
// file system has unnamed files), before it takes the name or is copied in
// place, it leaves the older output whole and nothing else; a new output
// linked in under its name is removed by it. Failing on a hard-linked output
// after the copy, it is a failed write in place: the output's own name is
// removed, its other name shows the copy; an empty input's copy, which writes
// no byte and only cuts the output to nothing, included.
struct CloseCase {
    const char *name;
    const char *failing; // XALTEP_FAIL_CLOSE
    bool existed, hard_linked;
    bool unnamed_files = false;
    size_t input_size = 70000;
    friend void PrintTo(const CloseCase &c, std::ostream *os) { *os << c.name; }
};

class FailedClose : public WithoutUnnamedFiles, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(FailedClose, IsAWriteError) {
    const CloseCase c = GetParam();
    const std::string plain = awkward_bytes(c.input_size);
    write("a.txt", plain);
    std::vector<std::string> expected = {"a.txt"};
    if (c.existed) {
        write("a.txt.kmr", "older");
        expected.push_back("a.txt.kmr");
    }
    if (c.hard_linked) {
        std::filesystem::create_hard_link(path("a.txt.kmr"), path("other name"));
        expected.push_back("other name");
    }
    const bool output_fails = std::string(c.failing) == "output";
    if (output_fails)
        expected.erase(std::find(expected.begin(), expected.end(), "a.txt.kmr"));
    const char *failing = c.failing;
    const bool unnamed_files = c.unnamed_files;
    RunResult r = run_program(dir, {"a.txt", "key"}, "", [failing, unnamed_files] {
        setenv("LD_PRELOAD",
               unnamed_files ? XALTEP_OUTPUT_FAULTS
                             : XALTEP_NO_UNNAMED_FILES ":" XALTEP_OUTPUT_FAULTS,
               1);
        setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
        setenv("XALTEP_FAIL_CLOSE", failing, 1);
    });
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, report("a.txt", "a.txt.kmr", false) + WRITE_ERROR);
    EXPECT_EQ(names_in(dir), expected);
    if (output_fails) {
        EXPECT_TRUE(read("other name") == model_encrypt(plain, "key"));
    } else if (c.existed) {
        EXPECT_EQ(read("a.txt.kmr"), "older");
        if (c.hard_linked) {
            EXPECT_EQ(read("other name"), "older");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, FailedClose,
    ::testing::Values(CloseCase{"HiddenFileOfANewOutput", "hidden", false, false},
                      CloseCase{"HiddenFileOverAnOutput", "hidden", true, false},
                      CloseCase{"HiddenFileBesideAHardLinkedOutput", "hidden", true, true},
                      CloseCase{"HardLinkedOutputAfterTheCopy", "output", true, true},
                      CloseCase{"HardLinkedOutputAfterAnEmptyCopy", "output", true, true, false, 0},
                      CloseCase{"UnnamedFileOfANewOutput", "unnamed", false, false, true},
                      CloseCase{"UnnamedFileOverAnOutput", "unnamed", true, false, true},
                      CloseCase{"UnnamedFileBesideAHardLinkedOutput", "unnamed", true, true, true}),
    [](const auto &info) { return std::string(info.param.name); });

// The copy into a hard-linked output failed at its start by the fault shim:
// the first read of the temporary, the first write into the output, or the
// removal of the hidden temporary's name (without unnamed files), which comes
// before the copy. "Error writing the file.", status 3, the cause, and every
// name keeps the older bytes, the same file; nothing else is left.
struct CopyStartCase {
    const char *name;
    const char *failing; // XALTEP_FAIL_FIRST
    bool unnamed_files;
    friend void PrintTo(const CopyStartCase &c, std::ostream *os) { *os << c.name; }
};

class CopyFailingAtItsStart : public WithoutUnnamedFiles,
                              public ::testing::WithParamInterface<CopyStartCase> {};

TEST_P(CopyFailingAtItsStart, LeavesEveryNameWhole) {
    const CopyStartCase c = GetParam();
    write("a.txt", awkward_bytes(70000));
    const std::string older = awkward_bytes(100000).substr(13);
    write("a.txt.kmr", older);
    std::filesystem::create_hard_link(path("a.txt.kmr"), path("other name"));
    const struct stat before = stat_of(path("a.txt.kmr"));
    const CopyStartCase shim = c;
    RunResult r = run_program(dir, {"a.txt", "key"}, "", [shim] {
        setenv("LD_PRELOAD",
               shim.unnamed_files ? XALTEP_OUTPUT_FAULTS
                                  : XALTEP_NO_UNNAMED_FILES ":" XALTEP_OUTPUT_FAULTS,
               1);
        setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
        setenv("XALTEP_FAIL_FIRST", shim.failing, 1);
    });
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, report("a.txt", "a.txt.kmr", false) + WRITE_ERROR);
    EXPECT_EQ(r.err, cause_line("a.txt.kmr", "Input/output error"));
    EXPECT_TRUE(read("a.txt.kmr") == older);
    EXPECT_TRUE(read("other name") == older);
    const struct stat after = stat_of(path("a.txt.kmr"));
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(names_in(dir), std::vector<std::string>({"a.txt", "a.txt.kmr", "other name"}));
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, CopyFailingAtItsStart,
    ::testing::Values(CopyStartCase{"FirstReadOfTheTemporary", "read", true},
                      CopyStartCase{"FirstReadOfTheHiddenTemporary", "read", false},
                      CopyStartCase{"FirstWriteIntoTheOutput", "write", true},
                      CopyStartCase{"RemovalOfTheHiddenName", "unlink", false}),
    [](const auto &info) { return std::string(info.param.name); });

// The hidden name is only ever created, never opened as it is: a file planted
// under the name this run would take (a launcher that execs the program keeps
// its process id) stays as it was, with unnamed files or without.
class PlantedHiddenName : public Folder, public ::testing::WithParamInterface<bool> {};

TEST_P(PlantedHiddenName, IsLeftAlone) {
    if (!runs_natively())
        GTEST_SKIP() << "the Windows program's id is not the launcher's";
    const bool unnamed_files = GetParam();
    const std::string plain = awkward_bytes(70000);
    write("a.txt", plain);
    write("a.txt.kmr", "older");
    write("precious", "precious bytes");
    const std::string precious = path("precious");
    const std::string planted_prefix = path(".a.txt.kmr.");
    RunResult r = run_program(dir, {"a.txt", "key"}, "", [=] {
        if (!unnamed_files) {
            setenv("LD_PRELOAD", XALTEP_NO_UNNAMED_FILES, 1);
            setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
        }
        char planted[4096];
        int at = snprintf(planted, sizeof planted, "%s%u-0", planted_prefix.c_str(),
                          static_cast<unsigned>(getpid()));
        if (at <= 0 || link(precious.c_str(), planted) != 0)
            _exit(125);
    });
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(read("a.txt.kmr") == model_encrypt(plain, "key"));
    EXPECT_EQ(read("precious"), "precious bytes");
    EXPECT_EQ(names_in(dir).size(), 4u) << "the planted name stays";
}

INSTANTIATE_TEST_SUITE_P(Outputs, PlantedHiddenName, ::testing::Values(true, false),
                         [](const auto &info) { return info.param ? "Unnamed" : "Hidden"; });

// Without unnamed files, a planted hidden name is passed over for the next
// one: the older output is still replaced whole, by a new file, and SIGTERM
// mid-stream leaves it as it was.
TEST_F(WithoutUnnamedFiles, PlantedHiddenNameIsPassedOver) {
    const std::string older = awkward_bytes(100000).substr(5);
    ASSERT_EQ(mkfifo(path("stream").c_str(), 0600), 0);
    write("stream.kmr", older);
    write("precious", "precious bytes");
    const ino_t older_inode = stat_of(path("stream.kmr")).st_ino;
    const std::string precious = path("precious");
    const std::string planted_prefix = path(".stream.kmr.");
    const ChildSetup planting = [=] {
        preload();
        signal(SIGTERM, SIG_DFL);
        char planted[4096];
        int at = snprintf(planted, sizeof planted, "%s%x-0", planted_prefix.c_str(),
                          static_cast<unsigned>(getpid()));
        if (at <= 0 || link(precious.c_str(), planted) != 0)
            _exit(125);
    };
    FifoWriter fifo;
    ASSERT_TRUE(fifo.open(path("stream")));
    {
        StartedProgram program(dir, {"stream", "key"}, planting);
        ASSERT_TRUE(send_and_wait(fifo, program, dir, awkward_bytes(70000)));
        kill(program.pid(), SIGTERM);
        RunResult r = program.finish(FINISH_MS);
        EXPECT_EQ(r.signal, SIGTERM);
    }
    EXPECT_TRUE(read("stream.kmr") == older) << "the older output whole";
    EXPECT_EQ(stat_of(path("stream.kmr")).st_ino, older_inode);
    EXPECT_EQ(names_in(dir).size(), 4u) << "the input, the output and the two planted names";

    const std::string plain = awkward_bytes(70000);
    StartedProgram program(dir, {"stream", "key"}, planting);
    ASSERT_TRUE(fifo.write(plain));
    fifo.close();
    RunResult r = program.finish(FINISH_MS);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(read("stream.kmr") == model_encrypt(plain, "key"));
    EXPECT_NE(stat_of(path("stream.kmr")).st_ino, older_inode) << "replaced by a new file";
    EXPECT_EQ(read("precious"), "precious bytes");
}

// Without unnamed files, the hidden temporary copied into a hard-linked
// output is gone once the run succeeds: only the input and the output's
// names remain.
TEST_F(WithoutUnnamedFiles, CopiedTemporaryIsNotKept) {
    const std::string plain = awkward_bytes(70000);
    write("a.txt", plain);
    write("a.txt.kmr", "older");
    std::filesystem::create_hard_link(path("a.txt.kmr"), path("other name"));
    RunResult r = run_program(dir, {"a.txt", "key"}, "", preload);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(read("other name") == model_encrypt(plain, "key"));
    EXPECT_EQ(names_in(dir), std::vector<std::string>({"a.txt", "a.txt.kmr", "other name"}));
}

// The name the temporary takes is checked only at the rename: mid-run a
// folder takes the output's name, and the rename fails. Status 3, and the
// hidden name the complete output had is removed.
TEST_F(Folder, FailedRenameLeavesNoHiddenFile) {
    if (!runs_natively())
        GTEST_SKIP() << "Wine's ReplaceFileW moves a folder at the output's name aside (as "
                        "rf<n>.tmp) and succeeds";
    ASSERT_EQ(mkfifo(path("stream").c_str(), 0600), 0);
    write("stream.kmr", "older");
    FifoWriter fifo;
    ASSERT_TRUE(fifo.open(path("stream")));
    StartedProgram program(dir, {"stream", "key"});
    ASSERT_TRUE(send_and_wait(fifo, program, dir, awkward_bytes(70000)));
    std::filesystem::remove(path("stream.kmr"));
    std::filesystem::create_directory(path("stream.kmr"));
    fifo.close();
    RunResult r = program.finish(FINISH_MS);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, report("stream", "stream.kmr", false) + WRITE_ERROR);
    EXPECT_EQ(names_in(dir), std::vector<std::string>({"stream", "stream.kmr"}));
}

// Another program changes what is under the output's name while the run
// streams its input (a FIFO fed in two parts): it swaps its own file in for
// the one the run replaces, makes a file under a new output's name, or
// removes the older output. The run keeps their file byte for byte, says
// what happened, fails with status 3 and leaves nothing of its own; with
// unnamed files or without, and where the file system lacks
// RENAME_NOREPLACE (renameat2 answers EINVAL) and even links (EPERM).
enum class Meanwhile { Swapped, Made, Removed };

struct MeanwhileCase {
    const char *name;
    Meanwhile change;
    bool unnamed_files;
    bool no_noreplace = false; // the fault shim's XALTEP_NO_NOREPLACE
    bool no_links = false;     // and XALTEP_NO_LINKS
    friend void PrintTo(const MeanwhileCase &c, std::ostream *os) { *os << c.name; }
};

class ChangedMeanwhile : public Folder, public ::testing::WithParamInterface<MeanwhileCase> {};

TEST_P(ChangedMeanwhile, TheirFileIsKeptAndSaid) {
    const MeanwhileCase c = GetParam();
    if (!runs_natively())
        GTEST_SKIP() << "the Windows output's last step is tested in-process";
    const bool existed = c.change != Meanwhile::Made;
    ASSERT_EQ(mkfifo(path("stream").c_str(), 0600), 0);
    if (existed)
        write("stream.kmr", "older");
    FifoWriter fifo;
    ASSERT_TRUE(fifo.open(path("stream")));
    StartedProgram program(dir, {"stream", "key"}, [c] {
        setenv("LD_PRELOAD",
               c.unnamed_files ? XALTEP_OUTPUT_FAULTS
                               : XALTEP_NO_UNNAMED_FILES ":" XALTEP_OUTPUT_FAULTS,
               1);
        setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
        if (c.no_noreplace)
            setenv("XALTEP_NO_NOREPLACE", "1", 1);
        if (c.no_links)
            setenv("XALTEP_NO_LINKS", "1", 1);
    });
    ASSERT_TRUE(send_and_wait(fifo, program, dir, awkward_bytes(70000)));
    if (c.change == Meanwhile::Removed) {
        ASSERT_EQ(unlink(path("stream.kmr").c_str()), 0);
    } else {
        write("theirs", "their file");
        ASSERT_EQ(rename(path("theirs").c_str(), path("stream.kmr").c_str()), 0);
    }
    ASSERT_TRUE(fifo.write(awkward_bytes(1000)));
    fifo.close();
    RunResult r = program.finish(FINISH_MS);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, report("stream", "stream.kmr", false) + WRITE_ERROR);
    if (c.change == Meanwhile::Removed) {
        EXPECT_EQ(r.err, cause_line("stream.kmr", "another program removed the output meanwhile"));
        EXPECT_EQ(names_in(dir), std::vector<std::string>{"stream"});
        return;
    }
    EXPECT_EQ(r.err, cause_line("stream.kmr",
                                "another program put a file under the output's name meanwhile: "
                                "kept"));
    EXPECT_EQ(read("stream.kmr"), "their file");
    EXPECT_EQ(names_in(dir), std::vector<std::string>({"stream", "stream.kmr"}));
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, ChangedMeanwhile,
    ::testing::Values(MeanwhileCase{"SwappedIn", Meanwhile::Swapped, true},
                      MeanwhileCase{"SwappedInWithoutUnnamedFiles", Meanwhile::Swapped, false},
                      MeanwhileCase{"MadeForANewOutput", Meanwhile::Made, true},
                      MeanwhileCase{"MadeWithoutUnnamedFiles", Meanwhile::Made, false},
                      MeanwhileCase{"MadeWithoutNoReplace", Meanwhile::Made, false, true},
                      MeanwhileCase{"MadeWithoutNoReplaceNorLinks", Meanwhile::Made, false, true,
                                    true},
                      MeanwhileCase{"Removed", Meanwhile::Removed, true},
                      MeanwhileCase{"RemovedWithoutUnnamedFiles", Meanwhile::Removed, false}),
    [](const auto &info) { return std::string(info.param.name); });

// A new output where the file system lacks RENAME_NOREPLACE and unnamed
// files: the hidden file takes the name by a link and then loses its own,
// or, where there are no links either, by a look at the name and a rename.
// Either way nothing but the input and the output is left. A hidden name
// that cannot be removed after the link (EIO) fails the run with its cause,
// and leaves no file with two names. On a real FUSE mount (bindfs, whose
// renameat2 answers EINVAL and which has no unnamed files) and with the
// file system's answers injected.
struct FreeNameCase {
    const char *name;
    bool no_links;     // XALTEP_NO_LINKS
    bool unlink_fails; // XALTEP_FAIL_FIRST=unlink
    friend void PrintTo(const FreeNameCase &c, std::ostream *os) { *os << c.name; }
};

class WithoutNoReplace : public Folder,
                         public ::testing::WithParamInterface<std::tuple<FreeNameCase, bool>> {
  protected:
    void TearDown() override {
        if (mounted)
            std::system(("fusermount -u '" + path("fuse") + "'").c_str());
        Folder::TearDown();
    }
    // The folder the program works in: a bindfs mount of another, or dir.
    // False when it cannot be mounted, with the test failed or skipped.
    bool prepare(bool on_fuse) {
        if (!on_fuse) {
            work = dir;
            return true;
        }
        if (access("/dev/fuse", R_OK | W_OK) != 0 ||
            std::system("command -v bindfs >/dev/null 2>&1") != 0) {
            skipped = true;
            return false;
        }
        std::filesystem::create_directory(path("real"));
        std::filesystem::create_directory(path("fuse"));
        mounted =
            std::system(("bindfs '" + path("real") + "' '" + path("fuse") + "'").c_str()) == 0;
        work = path("fuse");
        return mounted;
    }
    std::string work;
    bool mounted = false;
    bool skipped = false;
};

TEST_P(WithoutNoReplace, NewOutputKeepsOneName) {
    const FreeNameCase c = std::get<0>(GetParam());
    const bool on_fuse = std::get<1>(GetParam());
    if (!runs_natively())
        GTEST_SKIP() << "the Windows program renames with MoveFileExW";
    if (!prepare(on_fuse)) {
        if (skipped)
            GTEST_SKIP() << "no bindfs or no /dev/fuse here";
        FAIL() << "bindfs could not mount " << path("fuse");
    }
    const std::string plain = awkward_bytes(70000);
    write(on_fuse ? "fuse/a.txt" : "a.txt", plain);
    RunResult r = run_program(work, {"a.txt", "key"}, "", [c, on_fuse] {
        setenv("LD_PRELOAD",
               on_fuse ? XALTEP_OUTPUT_FAULTS : XALTEP_NO_UNNAMED_FILES ":" XALTEP_OUTPUT_FAULTS,
               1);
        setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
        if (!on_fuse)
            setenv("XALTEP_NO_NOREPLACE", "1", 1);
        if (c.no_links)
            setenv("XALTEP_NO_LINKS", "1", 1);
        if (c.unlink_fails)
            setenv("XALTEP_FAIL_FIRST", "unlink", 1);
    });
    if (c.unlink_fails) {
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.out, report("a.txt", "a.txt.kmr", false) + WRITE_ERROR);
        EXPECT_EQ(r.err, cause_line("a.txt.kmr", "Input/output error"));
        EXPECT_EQ(names_in(work), std::vector<std::string>{"a.txt"});
        return;
    }
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(read_file(work + "/a.txt.kmr") == model_encrypt(plain, "key"));
    EXPECT_EQ(names_in(work), std::vector<std::string>({"a.txt", "a.txt.kmr"}));
    struct stat st;
    ASSERT_EQ(stat((work + "/a.txt.kmr").c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 1u) << "no second name";
}

INSTANTIATE_TEST_SUITE_P(Outputs, WithoutNoReplace,
                         ::testing::Combine(::testing::Values(FreeNameCase{"Linked", false, false},
                                                              FreeNameCase{"NoLinks", true, false},
                                                              FreeNameCase{"HiddenNameStays", false,
                                                                           true}),
                                            ::testing::Bool()),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "OnBindfs" : "Injected");
                         });

// The unnamed file is made in the output's folder, not the current one: run
// from a folder on another file system (a tmpfs), the output still takes its
// name.
TEST_F(Folder, CurrentFolderOnAnotherFileSystem) {
    const std::string other = "/dev/shm";
    struct stat here, there;
    if (stat(other.c_str(), &there) != 0 || stat(dir.c_str(), &here) != 0 ||
        here.st_dev == there.st_dev || access(other.c_str(), W_OK) != 0)
        GTEST_SKIP() << "no other file system at " << other;
    const std::string plain = awkward_bytes(70000);
    write("a.txt", plain);
    RunResult r = run_program(other, {path("a.txt"), "key"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(read("a.txt.kmr") == model_encrypt(plain, "key"));
}
