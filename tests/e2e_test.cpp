#include <climits>
#include <filesystem>
#include <fstream>
#include <linux/magic.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "e2e_support.h"
#include "launcher.h"

static std::string crlf_line_ends(const std::string &text) {
    std::string out;
    for (char c : text)
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

class Program : public Folder {
  protected:
    RunResult run(const std::vector<std::string> &args, const std::string &input = "") {
        RunResult r = run_program(dir, args, input);
        expect_standard_error(r);
        if (!runs_natively()) {
            EXPECT_EQ(r.raw_out, crlf_line_ends(r.out)) << "text mode ends each line with CR LF";
        }
        return r;
    }
};

TEST_F(Program, UsageWithoutArguments) {
    RunResult r = run({});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, usage_lines());
}

TEST_F(Program, KnownAnswerBothWays) {
    std::string key = fixture("known_key.txt");
    write("a.bin", fixture("known_plain.bin"));
    RunResult r = run({"a.bin", key});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, report("a.bin", "a.bin.kmr", false));
    EXPECT_EQ(read("a.bin.kmr"), fixture("known_cipher.bin"));

    std::filesystem::remove(path("a.bin"));
    r = run({"a.bin.kmr", key});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, report("a.bin.kmr", "a.bin", true));
    EXPECT_EQ(read("a.bin"), fixture("known_plain.bin"));
}

// Sizes around the block size and the key ring: blocks are seamless, the
// output keeps the input's length, and every 2401st byte stays as it was.
class ChunkEdges : public Program, public ::testing::WithParamInterface<size_t> {};

TEST_P(ChunkEdges, RoundTripMatchesModel) {
    const size_t size = GetParam();
    std::string plain = awkward_bytes(size);
    write("data.bin", plain);
    RunResult r = run({"data.bin", "k3y"});
    ASSERT_EQ(r.status, 0) << r.raw_out;
    std::string cipher = read("data.bin.kmr");
    ASSERT_EQ(cipher.size(), size);
    EXPECT_TRUE(cipher == model_encrypt(plain, "k3y"));
    for (size_t j = 2400; j < size; j += 2401)
        ASSERT_EQ(cipher[j], plain[j]) << "position " << j;

    std::filesystem::rename(path("data.bin.kmr"), path("copy.KMR"));
    r = run({"copy.KMR", "k3y"});
    ASSERT_EQ(r.status, 0) << r.raw_out;
    EXPECT_TRUE(read("copy") == plain);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ChunkEdges,
                         ::testing::Values(0, 1, 2400, 2401, 2402, 65535, 65536, 65537,
                                           3 * 65536 + 2401));

struct NameCase {
    std::string in, out;
    bool decrypt;
};

class Naming : public Program, public ::testing::WithParamInterface<NameCase> {};

TEST_P(Naming, OutputNameAndDirection) {
    const NameCase c = GetParam();
    std::filesystem::create_directories(std::filesystem::path(path(c.in)).parent_path());
    write(c.in, "payload");
    RunResult r = run({c.in, "key"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, report(c.in, c.out, c.decrypt));
    EXPECT_TRUE(exists(c.out));
}

INSTANTIATE_TEST_SUITE_P(Names, Naming,
                         ::testing::Values(NameCase{"notes.KMR", "notes", true},
                                           NameCase{"a.kmr.kmr", "a.kmr", true},
                                           NameCase{"a.txt", "a.txt.kmr", false},
                                           NameCase{".kmr", ".kmr.kmr", false},
                                           // the bare .kmr as the file's own name
                                           NameCase{"./.kmr", "./.kmr.kmr", false},
                                           NameCase{"dir/.kmr", "dir/.kmr.kmr", false},
                                           NameCase{"dir/.KMR", "dir/.KMR.kmr", false},
                                           NameCase{"with space", "with space.kmr", false}));

// Names outside ASCII: the files are opened under the names as given; only
// the report converts them, on Windows from the ANSI code page (1252) to the
// OEM one (437), where e-acute is 0x82 and A-umlaut 0x8E. Elsewhere the
// report shows the names as given.
struct ReportNameCase {
    std::string name; // as given, UTF-8
    std::string oem;  // as the Windows report prints it
};

class ReportName : public Program, public ::testing::WithParamInterface<ReportNameCase> {};

TEST_P(ReportName, ConvertedForTheReportOnly) {
    const ReportNameCase c = GetParam();
    if (!runs_natively() && !locale_is_utf8())
        GTEST_SKIP() << "Wine maps file names through a UTF-8 locale only";
    write(c.name, "plain");
    RunResult r = run({c.name, "key"});
    EXPECT_EQ(r.status, 0);
    const std::string shown = runs_natively() ? c.name : c.oem;
    EXPECT_EQ(r.out, report(shown, shown + ".kmr", false));
    EXPECT_EQ(read(c.name + ".kmr"), model_encrypt("plain", "key"));
}

INSTANTIATE_TEST_SUITE_P(Names, ReportName,
                         ::testing::Values(ReportNameCase{"caf\xC3\xA9.txt", "caf\x82.txt"},
                                           ReportNameCase{"\xC3\x84rger", "\x8Erger"}));

TEST_F(Program, WildcardsAreOrdinaryCharacters) {
    write("a.txt", "untouched");
    RunResult r = run({"*.txt", "key"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, READ_ERROR);
    EXPECT_EQ(read("a.txt"), "untouched");
    EXPECT_FALSE(exists("a.txt.kmr"));
}

TEST_F(Program, LongKeyArgumentIsCutTo2400Bytes) {
    std::string key(3000, 'q');
    for (size_t i = 0; i < key.size(); i++)
        key[i] = static_cast<char>('!' + i % 90);
    std::string plain = awkward_bytes(5000);
    write("a.txt", plain);
    ASSERT_EQ(run({"a.txt", key}).status, 0);
    EXPECT_TRUE(read("a.txt.kmr") == model_encrypt(plain, key.substr(0, 2400)));
}

// The key from standard input: a pipe adds nothing to the output, and CR LF
// line ends give the same key as the argument.
struct PipedCase {
    std::string input;
    std::string key;
};

class PipedKey : public Program, public ::testing::WithParamInterface<PipedCase> {};

TEST_P(PipedKey, SameAsArgument) {
    const PipedCase c = GetParam();
    write("a.txt", "some plain text");
    RunResult r = run({"a.txt"}, c.input);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Enter the key: " + report("a.txt", "a.txt.kmr", false));
    EXPECT_EQ(read("a.txt.kmr"), model_encrypt("some plain text", c.key));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, PipedKey,
    ::testing::Values(PipedCase{"secret\n", "secret"}, PipedCase{"secret\r\n", "secret"},
                      // read once: a second line is neither asked for nor compared
                      PipedCase{"secret\nignored\n", "secret"},
                      // without a line end the key is 2400 bytes
                      PipedCase{"abc", std::string("abc") + std::string(2397, '\0')}));

// With a piped key the key is asked for first, as always, and read once:
// the missing file is said after the prompt.
TEST_F(Program, PipedKeyThenMissingFile) {
    RunResult r = run({"missing.txt"}, "secret\n");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "Enter the key: " + READ_ERROR);
    EXPECT_FALSE(exists("missing.txt.kmr"));
}

// A read of a piped key that fails at any byte is a key error: what was read
// before it is not the key. Nothing is written, and the cause is said.
TEST_F(Program, FailedReadOfThePipedKey) {
    if (!runs_natively())
        GTEST_SKIP() << "the failure is preloaded";
    write("a.txt", "plain");
    for (const char *nth : {"1", "2"}) {
        RunResult r = run_program(dir, {"a.txt"}, "key\n", [nth] {
            setenv("LD_PRELOAD", XALTEP_OUTPUT_FAULTS, 1);
            setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
            setenv("XALTEP_FAIL_STDIN_READ", nth, 1);
        });
        EXPECT_EQ(r.status, 2) << "read " << nth;
        EXPECT_EQ(r.out, "Enter the key: " + KEY_ERROR);
        EXPECT_EQ(r.err, program_name() + ": Input/output error\n");
        EXPECT_EQ(names_in(dir), std::vector<std::string>{"a.txt"});
    }
}

// A key error comes before any file is touched, even a missing one.
struct KeyErrorCase {
    std::vector<std::string> args;
    std::string input;
    std::string out;
};

class KeyError : public Program, public ::testing::WithParamInterface<KeyErrorCase> {};

TEST_P(KeyError, OpensNothing) {
    const KeyErrorCase c = GetParam();
    write("a.txt", "plain");
    RunResult r = run(c.args, c.input);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, c.out);
    EXPECT_FALSE(exists("a.txt.kmr"));
    EXPECT_FALSE(exists("missing.kmr"));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyError,
    ::testing::Values(KeyErrorCase{{"a.txt", ""}, "", KEY_ERROR},
                      KeyErrorCase{{"missing", ""}, "", KEY_ERROR},
                      KeyErrorCase{{"a.txt"}, "", "Enter the key: " + KEY_ERROR},
                      KeyErrorCase{{"a.txt"}, "\n", "Enter the key: " + KEY_ERROR},
                      KeyErrorCase{{"a.txt"}, "\r\n", "Enter the key: " + KEY_ERROR}));

// A key argument is its bytes as given; on Windows its bytes in the ANSI code
// page (1252 under the suite's Wine), exactly or not at all: a letter the page
// lacks, or has only a look-alike for, refuses the key before any file is
// touched. The expected bytes are written out by hand.
struct CodePageCase {
    const char *name;
    std::string key;      // as typed, in UTF-8
    std::string ansi_key; // its code page 1252 bytes; empty when 1252 lacks a letter
    friend void PrintTo(const CodePageCase &c, std::ostream *os) { *os << c.name; }
};

class KeyCodePage : public Program, public ::testing::WithParamInterface<CodePageCase> {};

TEST_P(KeyCodePage, ExactOrRefused) {
    const CodePageCase c = GetParam();
    const std::string plain = awkward_bytes(5000);
    write("a.txt", plain);
    RunResult r = run({"a.txt", c.key});
    if (!runs_natively() && c.ansi_key.empty()) {
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, KEY_ERROR);
        EXPECT_EQ(r.err,
                  program_name() + ": the key has letters that code page 1252 cannot hold\n");
        EXPECT_EQ(names_in(dir), std::vector<std::string>{"a.txt"});
        return;
    }
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string bytes = runs_natively() ? c.key : c.ansi_key;
    EXPECT_TRUE(read("a.txt.kmr") == model_encrypt(plain, bytes));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyCodePage,
    ::testing::Values(CodePageCase{"Western", "M\xc3\xbcller \xe2\x82\xac", "M\xfcller \x80"},
                      CodePageCase{"Cyrillic", "\xd0\xba\xd0\xbb\xd1\x8e\xd1\x87", ""},
                      CodePageCase{"LookAlikeOnly",
                                   "\xc5\x82\xc3\xb3"
                                   "d\xc5\xba",
                                   ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Program, MissingInputCreatesNoOutput) {
    RunResult r = run({"missing.txt", "key"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, READ_ERROR);
    EXPECT_EQ(r.err,
              cause_line("missing.txt", system_cause("No such file or directory", FILE_NOT_FOUND)));
    EXPECT_FALSE(exists("missing.txt.kmr"));
}

TEST_F(Program, DirectoryAsInputCreatesNoOutput) {
    std::filesystem::create_directory(path("folder"));
    RunResult r = run({"folder", "key"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, READ_ERROR);
    EXPECT_EQ(r.err, cause_line("folder", system_cause("Is a directory", ACCESS_DENIED)));
    EXPECT_FALSE(exists("folder.kmr"));
}

TEST_F(Program, OutputThatCannotBeCreated) {
    write("a.txt", "plain");
    std::filesystem::create_directory(path("a.txt.kmr"));
    RunResult r = run({"a.txt", "key"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, WRITE_ERROR);
    EXPECT_EQ(r.err, cause_line("a.txt.kmr", system_cause("Is a directory", ACCESS_DENIED)));
    EXPECT_EQ(read("a.txt"), "plain");
    EXPECT_TRUE(std::filesystem::is_directory(path("a.txt.kmr"))) << "what is in the way stays";
}

// A read-only existing output (for Wine, a file no one may write): natively
// it is replaced, as any file the folder lets the user replace; Windows
// refuses to replace it, and the run fails before any work is done.
TEST_F(Program, ReadOnlyOutput) {
    write("a.txt", "plain");
    write("a.txt.kmr", "older");
    ASSERT_EQ(chmod(path("a.txt.kmr").c_str(), 0444), 0);
    RunResult r = run({"a.txt", "key"});
    if (runs_natively()) {
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(read("a.txt.kmr"), model_encrypt("plain", "key"));
        return;
    }
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, WRITE_ERROR) << "before any report line";
    EXPECT_EQ(r.err, cause_line("a.txt.kmr", system_cause("", ACCESS_DENIED)));
    EXPECT_EQ(read("a.txt.kmr"), "older");
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"a.txt", "a.txt.kmr"})) << "no temporary";
}

// A new output is an ordinary file its owner can read and write (on Windows:
// not read-only).
TEST_F(Program, NewOutputIsReadableAndWritable) {
    write("a.txt", "plain");
    ASSERT_EQ(run({"a.txt", "key"}).status, 0);
    struct stat st;
    ASSERT_EQ(stat(path("a.txt.kmr").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & (S_IRUSR | S_IWUSR), S_IRUSR | S_IWUSR) << std::oct << st.st_mode;
}

// An existing output is replaced, not appended to.
TEST_F(Program, OverwritesExistingOutput) {
    write("a.txt", "ab");
    write("a.txt.kmr", std::string(10000, 'z'));
    ASSERT_EQ(run({"a.txt", "key"}).status, 0);
    EXPECT_EQ(read("a.txt.kmr"), model_encrypt("ab", "key"));
}

// The output name leading to the input itself is refused: the input is not
// truncated, and the name is not removed.
class SameFile : public Program, public ::testing::WithParamInterface<bool> {};

TEST_P(SameFile, IsRefusedAndInputKept) {
    std::string plain = awkward_bytes(70000);
    write("a.txt", plain);
    if (GetParam())
        std::filesystem::create_symlink("a.txt", path("a.txt.kmr"));
    else
        std::filesystem::create_hard_link(path("a.txt"), path("a.txt.kmr"));
    RunResult r = run({"a.txt", "key"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, WRITE_ERROR);
    EXPECT_EQ(r.err, cause_line("a.txt.kmr", "the output is the input file"));
    EXPECT_TRUE(read("a.txt") == plain);
    EXPECT_TRUE(exists("a.txt.kmr")) << "the refused output's name is not removed";
    EXPECT_EQ(std::filesystem::is_symlink(path("a.txt.kmr")), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Links, SameFile, ::testing::Values(true, false),
                         [](const auto &info) { return info.param ? "Symbolic" : "Hard"; });

// Two fresh tmpfs mounts number their files alike: the input on one and an
// existing output on the other share an inode number, and are still two files.
class OtherFileSystem : public Program {
  protected:
    void TearDown() override {
        for (const std::string &mount : mounts)
            umount2(mount.c_str(), MNT_DETACH);
        Program::TearDown();
    }
    // Mounts a new tmpfs at the folder name; false when that is not permitted.
    bool mount_tmpfs(const std::string &name) {
        std::filesystem::create_directory(path(name));
        if (mount("xaltep-test", path(name).c_str(), "tmpfs", 0, "size=1m") != 0)
            return false;
        mounts.push_back(path(name));
        return true;
    }
    std::vector<std::string> mounts;
};

static ino_t inode_of(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST_F(OtherFileSystem, SameInodeNumberIsAnotherFile) {
    if (!runs_natively())
        GTEST_SKIP() << "Wine reports volume serial 0 for every tmpfs, so two of them look like "
                        "one volume to a Windows program";
    if (!mount_tmpfs("one") || !mount_tmpfs("two"))
        GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    write("one/a.txt", "plain");
    write("two/older", "an older output");
    std::filesystem::create_symlink("../two/older", path("one/a.txt.kmr"));
    ASSERT_EQ(inode_of(path("one/a.txt")), inode_of(path("two/older")))
        << "the two mounts number their files alike";
    RunResult r = run({"one/a.txt", "key"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, report("one/a.txt", "one/a.txt.kmr", false));
    EXPECT_EQ(read("two/older"), model_encrypt("plain", "key"));
    EXPECT_EQ(read("one/a.txt"), "plain");
}

static bool is_char_device(const char *name) {
    struct stat st;
    return stat(name, &st) == 0 && S_ISCHR(st.st_mode);
}

// A device as output, through a symbolic link named as the output: a failed
// write removes neither the link nor the device.
TEST_F(Program, WriteFailureAfterReport) {
    write("a.txt", awkward_bytes(100000));
    std::filesystem::create_symlink("/dev/full", path("a.txt.kmr"));
    RunResult r = run({"a.txt", "key"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, report("a.txt", "a.txt.kmr", false) + WRITE_ERROR);
    EXPECT_EQ(r.err, cause_line("a.txt.kmr", system_cause("No space left on device", DISK_FULL)));
    EXPECT_TRUE(std::filesystem::is_symlink(path("a.txt.kmr"))) << "the link stays";
    EXPECT_TRUE(is_char_device("/dev/full"));
}

// Both streams on one pipe (2>&1), as a log gets them: the message comes
// first, then its cause.
TEST_F(Program, CauseFollowsTheMessageOnOnePipe) {
    write("a.txt", awkward_bytes(100000));
    std::filesystem::create_symlink("/dev/full", path("a.txt.kmr"));
    RunResult r = run_program(dir, {"a.txt", "key"}, "", [] { dup2(1, 2); });
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out,
              report("a.txt", "a.txt.kmr", false) + WRITE_ERROR +
                  cause_line("a.txt.kmr", system_cause("No space left on device", DISK_FULL)));
    EXPECT_EQ(r.err, "");
}

// A device as output stays usable: it is not truncated, only written.
TEST_F(Program, DeviceAsOutput) {
    write("a.txt", "plain");
    std::filesystem::create_symlink("/dev/null", path("a.txt.kmr"));
    RunResult r = run({"a.txt", "key"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, report("a.txt", "a.txt.kmr", false));
    EXPECT_TRUE(std::filesystem::is_symlink(path("a.txt.kmr"))) << "the link stays";
    EXPECT_TRUE(is_char_device("/dev/null"));
}

// A sysfs attribute that claims more bytes than reading it gives, read-only
// ones first; "" when a bounded search finds none. Only files on sysfs are
// read: a tracing or debugging file elsewhere under /sys may block a reader.
static std::string find_short_sysfs_file() {
    namespace fs = std::filesystem;
    const int max_depth = 3;
    int budget = 4000; // entries looked at
    std::string writable;
    for (const char *root : {"/sys/kernel", "/sys/devices/system/cpu"}) {
        std::error_code ec;
        fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied,
                                            ec);
        for (; !ec && it != fs::recursive_directory_iterator() && budget > 0;
             it.increment(ec), budget--) {
            const std::string name = it->path().string();
            struct stat st;
            struct statfs where;
            if (lstat(name.c_str(), &st) != 0 || statfs(name.c_str(), &where) != 0 ||
                where.f_type != SYSFS_MAGIC) {
                it.disable_recursion_pending();
                continue;
            }
            if (S_ISDIR(st.st_mode) && it.depth() >= max_depth)
                it.disable_recursion_pending();
            const bool read_only = (st.st_mode & 0777) == 0444;
            if (!S_ISREG(st.st_mode) || st.st_size <= 0 || (!read_only && !writable.empty()))
                continue;
            const std::string content = read_file(name);
            if (content.empty() || static_cast<off_t>(content.size()) >= st.st_size)
                continue;
            if (read_only)
                return name;
            writable = name;
        }
    }
    return writable;
}

// An input that ends before the length taken at the start: a read error, and
// the partial output is removed. The input's name stays.
TEST_F(Program, InputShorterThanItsLength) {
    const std::string source = find_short_sysfs_file();
    if (source.empty())
        GTEST_SKIP() << "no sysfs attribute here claims more bytes than it gives";
    std::filesystem::create_symlink(source, path("short.txt"));
    RunResult r = run({"short.txt", "key"});
    EXPECT_EQ(r.status, 3) << source;
    EXPECT_EQ(r.out, report("short.txt", "short.txt.kmr", false) + READ_ERROR);
    EXPECT_EQ(r.err, cause_line("short.txt", "the input ended before its length"));
    EXPECT_FALSE(exists("short.txt.kmr")) << "the partial output is removed";
    EXPECT_TRUE(std::filesystem::is_symlink(path("short.txt")));
}

// The longest input name whose output still fits, and the first that does not.
// The name buffer holds PATH_MAX bytes on POSIX and 260 (MAX_PATH) on Windows.
TEST_F(Program, OutputNameThatDoesNotFit) {
    const size_t name_buf = runs_natively() ? PATH_MAX : 260;
    // The buffer counts the terminating zero; every component stays a legal name.
    const std::string fits = path_of_length(dir, name_buf - 1 - 4, "f", false);
    const std::string deep = std::filesystem::path(fits).parent_path();
    const std::string too_long = fits + "g";
    std::ofstream(fits) << "x";
    std::ofstream(too_long) << "x";
    EXPECT_EQ(run({fits, "key"}).status, 0);
    EXPECT_TRUE(std::filesystem::exists(fits + ".kmr"));

    RunResult r = run({too_long, "key"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, WRITE_ERROR);
    EXPECT_EQ(r.err, cause_line(too_long, "the output's name is too long"));
    // The input is opened before the output name is judged.
    r = run({too_long + "-missing", "key"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, READ_ERROR) << "a missing input is a read error first";
    EXPECT_EQ(names_in(deep).size(), 3u) << "only the two inputs and the first output";
}
