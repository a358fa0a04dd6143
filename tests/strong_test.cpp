// The strong format through the whole program: files travel both ways with
// Debian's age program (driven through a pseudo-terminal by age_run.py), and
// every damaged, cut, extended or foreign file, and every wrong passphrase,
// ends with its status and cause, the older output byte for byte and nothing
// left behind. Files to read are made at a low work factor by the format's
// module (age_tool) where the test is not about the other program.
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "age_by_hand.h"
#include "e2e_support.h"
#include "launcher.h"
#include "midstream.h"

// "strōng Ωμέγα pass": letters outside ASCII, as UTF-8.
static const std::string UNICODE_PASS =
    "str\xC5\x8Dng \xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 pass";
static const int MIB3 = 3 * 1024 * 1024 + 5;

static bool age_available() {
    return std::system("command -v age >/dev/null 2>&1 && command -v python3 >/dev/null 2>&1") == 0;
}

// Debian's age: encrypt, armor or decrypt, typing the passphrase.
static bool run_age(const std::string &how, const std::string &in, const std::string &out,
                    const std::string &pass) {
    std::string command = "python3 " + shell_quoted(std::string(XALTEP_TESTS) + "/age_run.py") +
                          " " + how + " " + shell_quoted(in) + " " + shell_quoted(out) + " " +
                          shell_quoted(pass);
    return std::system(command.c_str()) == 0;
}

class Strong : public Folder {
  protected:
    // plain sealed by the module at 2^work_factor into name.
    void seal(const std::string &name, const std::string &plain, const std::string &pass,
              int work_factor = 10) {
        write(name + ".plain", plain);
        std::string command = shell_quoted(XALTEP_AGE_TOOL) + " seal " + shell_quoted(pass) + " " +
                              std::to_string(work_factor) + " < " +
                              shell_quoted(path(name + ".plain")) + " > " +
                              shell_quoted(path(name));
        ASSERT_EQ(std::system(command.c_str()), 0);
        std::filesystem::remove(path(name + ".plain"));
    }
};

// The program writes at 2^18, several files in one run, each with a salt of
// its own; age opens each at the chunks' edges. A passphrase outside ASCII.
TEST_F(Strong, ProgramWritesAgeReadsEveryEdge) {
    if (!age_available())
        GTEST_SKIP() << "needs Debian's age and python3";
    const std::vector<size_t> sizes = {0, 1, 65535, 65536, 65537, 131072, MIB3};
    std::vector<std::string> args = {"-s"};
    for (size_t size : sizes) {
        write("f" + std::to_string(size), plain_of(size, static_cast<unsigned>(size)));
        args.push_back("f" + std::to_string(size));
    }
    RunResult r = run_program(dir, args, UNICODE_PASS + "\n");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> salts;
    for (size_t size : sizes) {
        const std::string name = "f" + std::to_string(size);
        EXPECT_NE(r.out.find(report(name, name + ".age", false)), std::string::npos) << r.out;
        const std::string sealed = read(name + ".age");
        ASSERT_EQ(sealed.rfind("age-encryption.org/v1\n-> scrypt ", 0), 0u) << name;
        salts.push_back(sealed.substr(32, 22));
        EXPECT_EQ(sealed.substr(54, 4), " 18\n") << "the work factor age writes";
        ASSERT_TRUE(run_age("decrypt", path(name + ".age"), path(name + ".opened"), UNICODE_PASS))
            << name;
        // age makes its output at its first byte: none for an empty file
        std::string opened = exists(name + ".opened") ? read(name + ".opened") : "";
        EXPECT_TRUE(opened == plain_of(size, static_cast<unsigned>(size))) << name;
    }
    std::sort(salts.begin(), salts.end());
    EXPECT_EQ(std::unique(salts.begin(), salts.end()), salts.end()) << "a salt for each file";
}

// age writes, the program reads: the passphrase as an argument (on Windows
// its UTF-8 from the wide command line) and piped, and the armored form.
TEST_F(Strong, AgeWritesProgramReads) {
    if (!age_available())
        GTEST_SKIP() << "needs Debian's age and python3";
    struct File {
        std::string name;
        size_t size;
        const char *how;
    };
    const std::vector<File> files = {{"empty.bin", 0, "encrypt"},
                                     {"chunks.bin", 65537, "encrypt"},
                                     {"large.bin", MIB3, "encrypt"},
                                     {"armored.txt", 100000, "armor"}};
    for (const File &f : files) {
        write(f.name + ".plain", plain_of(f.size, 7));
        ASSERT_TRUE(run_age(f.how, path(f.name + ".plain"), path(f.name + ".age"), UNICODE_PASS));
        std::filesystem::remove(path(f.name + ".plain"));
    }
    RunResult r = run_program(dir, {"chunks.bin.age", UNICODE_PASS});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, report("chunks.bin.age", "chunks.bin", true));
    EXPECT_TRUE(read("chunks.bin") == plain_of(65537, 7));
    std::filesystem::remove(path("chunks.bin"));

    r = run_program(dir, {"empty.bin.age", "large.bin.age", "armored.txt.age"},
                    UNICODE_PASS + "\r\n");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    for (const File &f : files) {
        if (f.size != 65537) {
            EXPECT_TRUE(read(f.name) == plain_of(f.size, 7)) << f.name;
        }
    }
}

// The module's files at every edge, read by the program in one run.
TEST_F(Strong, ReadsEveryEdge) {
    const std::vector<size_t> sizes = {0, 1, 65535, 65536, 65537, 131072};
    std::vector<std::string> names;
    for (size_t size : sizes) {
        names.push_back("e" + std::to_string(size) + ".AGE");
        seal(names.back(), plain_of(size, 3), "edge pass");
    }
    RunResult r = run_program(dir, names, "edge pass\n");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (size_t i = 0; i < sizes.size(); i++)
        EXPECT_TRUE(read("e" + std::to_string(sizes[i])) == plain_of(sizes[i], 3)) << sizes[i];
}

static const std::string OLDER = "the older output, kept byte for byte\n";
static const std::string CUT_SHORT = "the file is damaged: it was cut short";

// A file named .age that does not read as an age file, and what the cause
// says of it.
struct NotAge {
    const char *label;
    std::function<std::string(const std::string &sealed)> make;
    std::string cause;
};

static std::vector<NotAge> not_age_files() {
    return {
        {"Empty", [](const std::string &) { return std::string(); }, CUT_SHORT},
        {"CutTo10Bytes", [](const std::string &s) { return s.substr(0, 10); }, CUT_SHORT},
        {"VersionLineAlone", [](const std::string &s) { return s.substr(0, 22); }, CUT_SHORT},
        {"AnotherVersion",
         [](const std::string &s) { return "age-encryption.org/v2" + s.substr(21); },
         "the file is of another version of the age format, which this program cannot read"},
        {"CrLfLineEnds",
         [](const std::string &s) {
             std::string f = s;
             for (size_t at = f.find('\n'); at < f.find("---"); at = f.find('\n', at + 2))
                 f.insert(at, "\r");
             return f;
         },
         "the file is damaged: its lines end in CR LF, as a text copied between systems may"},
        {"ArmorLineChanged",
         [](const std::string &) {
             std::string f = fixture("age_armored.age");
             f.replace(f.find("BEGIN"), 5, "BEGAN");
             return f;
         },
         "the file is damaged or is not an age file"},
        {"Text", [](const std::string &) { return std::string("not an age file\n"); },
         "the file is damaged or is not an age file"},
    };
}

class StrongName : public Strong, public ::testing::WithParamInterface<int> {};

// A name ending in .age is the strong format's, with or without -s and with
// -d: a file that does not read as one is a read error that says how, and
// leaves nothing, an older output byte for byte; never a .kmr encryption.
// Only -e encrypts it, as asked.
TEST_P(StrongName, NeverEncryptedUnlessAsked) {
    const NotAge c = not_age_files()[GetParam()];
    seal("sealed", plain_of(100), "k");
    const std::string file = c.make(read("sealed"));
    std::filesystem::remove(path("sealed"));
    write("f.AGE", file);
    write("out", OLDER);
    const std::vector<std::vector<std::string>> commands = {{"f.AGE", "k"},
                                                            {"-s", "f.AGE", "k"},
                                                            {"-d", "f.AGE", "k"},
                                                            {"-d", "-o", "out", "f.AGE", "k"}};
    for (const auto &args : commands) {
        RunResult r = run_program(dir, args);
        const std::string out = args.size() == 5 ? "out" : "f";
        EXPECT_EQ(r.status, 3) << args[0];
        EXPECT_EQ(r.out, report("f.AGE", out, true) + READ_ERROR) << args[0];
        EXPECT_EQ(r.err, cause_line("f.AGE", c.cause)) << args[0];
        EXPECT_EQ(names_in(dir), (std::vector<std::string>{"f.AGE", "out"})) << args[0];
        EXPECT_EQ(read("out"), OLDER);
    }
    RunResult r = run_program(dir, {"-e", "f.AGE", "k"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(read("f.AGE.kmr") == model_encrypt(file, "k"));
}

INSTANTIATE_TEST_SUITE_P(Files, StrongName,
                         ::testing::Range(0, static_cast<int>(not_age_files().size())),
                         [](const auto &info) {
                             return std::string(not_age_files()[info.param].label);
                         });

// A FIFO named .age is read as one too, none of its bytes lost to the look
// at its header; one that is no age file leaves the older output.
TEST_F(Strong, FifoNamedAgeIsAge) {
    if (!runs_natively())
        GTEST_SKIP() << "a FIFO is a POSIX file";
    ASSERT_EQ(mkfifo(path("pipe.age").c_str(), 0600), 0);
    seal("sealed.age", plain_of(70000), "fifo pass");
    write("text", "not an age file\n");
    for (const std::string feed : {"sealed.age", "text"}) {
        write("out", OLDER);
        pid_t writer = fork();
        if (writer == 0) {
            std::string bytes = read(feed);
            int fd = open(path("pipe.age").c_str(), O_WRONLY);
            (void)!::write(fd, bytes.data(), bytes.size());
            _exit(0);
        }
        RunResult r = run_program(dir, {"-o", "out", "pipe.age", "fifo pass"});
        waitpid(writer, nullptr, 0);
        if (feed == "sealed.age") {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(read("out") == plain_of(70000));
        } else {
            EXPECT_EQ(r.status, 3);
            EXPECT_EQ(r.err, cause_line("pipe.age", "the file is damaged or is not an age file"));
            EXPECT_EQ(read("out"), OLDER);
        }
    }
}

// Standard input: what the command line leaves open, the stream's first
// bytes decide. An age stream, binary or armored, is decrypted with or
// without -s; with -s any other stream is encrypted; with -d any other is
// the .kmr format's; with nothing asked any other is refused, and nothing
// but the data goes to standard output.
TEST_F(Strong, StandardInputDecidedByItsBeginning) {
    const std::string plain = plain_of(70000, 5);
    seal("sealed.age", plain, "pipe pass");
    write("kf", "pipe pass\n");
    const std::string sealed = read("sealed.age");
    const std::string armored = fixture("age_armored.age");
    struct Case {
        std::vector<std::string> options;
        std::string in, out;
    };
    const std::vector<Case> cases = {
        {{"-d"}, sealed, plain},
        {{}, sealed, plain},
        {{"-s"}, sealed, plain},
        {{"-d", "-s"}, sealed, plain},
        {{"-d"}, model_encrypt("kmr bytes", "pipe pass"), "kmr bytes"},
        {{"-e"}, sealed, model_encrypt(sealed, "pipe pass")},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = c.options;
        for (const char *word : {"-k", "kf", "-"})
            args.push_back(word);
        RunResult r = run_program(dir, args, c.in);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.raw_out == c.out) << args[0] << " " << r.raw_out.size();
    }
    // the armored fixture, as the age program wrote it, with its passphrase
    write("armor_pass", "fixture passphrase \xC3\xA9t\xC3\xA9\n");
    RunResult r = run_program(dir, {"-k", "armor_pass", "-"}, armored);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.raw_out.substr(0, 23), "Files that stay secret.");

    // -s seals any other stream; the program opens it again
    r = run_program(dir, {"-s", "-k", "kf", "-"}, plain);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.raw_out.rfind("age-encryption.org/v1\n-> scrypt ", 0), 0u);
    RunResult back = run_program(dir, {"-k", "kf", "-"}, r.raw_out);
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_TRUE(back.raw_out == plain);

    r = run_program(dir, {"-k", "kf", "-"}, plain);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.raw_out, "");
    EXPECT_EQ(r.err,
              usage_lines() + program_name() + ": standard input as the input needs -e or -d\n");
}

// A look at standard input's first bytes that fails is its read error, the
// system's cause said, nothing written and no other format tried.
TEST_F(Strong, FailedLookIsAReadError) {
    if (!runs_natively())
        GTEST_SKIP() << "the failure is preloaded";
    write("kf", "k\n");
    for (const char *option : {"-d", "-s"}) {
        RunResult r = run_program(dir, {option, "-k", "kf", "-"}, "age-encryption.org/v1\n", [] {
            setenv("LD_PRELOAD", XALTEP_OUTPUT_FAULTS, 1);
            setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
            setenv("XALTEP_FAIL_FIRST", "pipe", 1);
        });
        EXPECT_EQ(r.status, 3) << option;
        EXPECT_EQ(r.raw_out, "") << option;
        EXPECT_EQ(r.err, READ_ERROR + cause_line("-", "Input/output error")) << option;
    }
}

TEST_F(Strong, DecryptWithStrongNeedsAgeName) {
    write("x.kmr", "abc");
    RunResult r = run_program(dir, {"-s", "-d", "x.kmr", "k"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, program_name() + ": -d -s on a name without .age needs -o\n");
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"x.kmr"});
}

// A file of three chunks (65,536, 65,536 and 18,928 bytes) sealed at 2^10
// with "right pass", changed in each part.
struct Damage {
    const char *label;
    int status;
    std::string cause;
    std::function<void(std::string &)> change;
    std::string pass = "right pass";
};

static const std::string NOT_AGE = "the file is damaged or is not an age file";

// Offsets in the header: the stanza's line, the body's, the MAC's.
static size_t line_start(const std::string &file, int line) {
    size_t at = 0;
    for (int i = 0; i < line; i++)
        at = file.find('\n', at) + 1;
    return at;
}

static void flip(std::string &file, size_t at) {
    file[at] = file[at] == 'A' ? 'B' : 'A';
}

static std::vector<Damage> damages() {
    auto header_end = [](const std::string &f) { return line_start(f, 4); };
    return {
        {"Version", 3,
         "the file is of another version of the age format, which this program cannot read",
         [](std::string &f) { f[20] = '2'; }},
        {"CarriageReturn", 3,
         "the file is damaged: its lines end in CR LF, as a text copied between systems may",
         [](std::string &f) { f.insert(21, "\r"); }},
        {"WorkFactorAboveLimit", 3, NOT_AGE + ": it asks for a work factor above 2^22",
         [](std::string &f) { f.replace(line_start(f, 1) + 32, 3, " 23"); }},
        {"WorkFactorLeadingZero", 3, NOT_AGE,
         [](std::string &f) { f.replace(line_start(f, 1) + 32, 3, " 010"); }},
        {"Salt", 2, "the key does not open this file",
         [](std::string &f) { flip(f, line_start(f, 1) + 12); }},
        {"Body", 2, "the key does not open this file",
         [](std::string &f) { flip(f, line_start(f, 2) + 5); }},
        {"Mac", 3, "the file is damaged: its header was changed",
         [](std::string &f) { flip(f, line_start(f, 3) + 10); }},
        // the MAC's 41st character: its 31st byte
        {"MacSecondHalf", 3, "the file is damaged: its header was changed",
         [](std::string &f) { flip(f, line_start(f, 3) + 4 + 40); }},
        // a passphrase given: the file needs a secret key, and there is none
        {"PublicKey", 2,
         "the file was made for a public key: give its secret key with -i, or put it in " +
             std::string(runs_natively() ? "~/.config/xaltep/identity.txt"
                                         : "%APPDATA%\\Xaltep\\identity.txt") +
             " (" + program_name() + " --keygen makes one there)",
         [](std::string &f) {
             size_t at = line_start(f, 1);
             f.replace(at, line_start(f, 2) - at, "-> X25519 " + std::string(43, 'A') + "\n");
         }},
        {"PayloadNonce", 3, "the file is damaged: its content was changed or cut",
         [=](std::string &f) { f[header_end(f) + 3] ^= 1; }},
        {"FirstChunk", 3, "the file is damaged: its content was changed or cut",
         [=](std::string &f) { f[header_end(f) + 16 + 100] ^= 1; }},
        {"LastTag", 3, "the file is damaged: its content was changed or cut",
         [](std::string &f) { f.back() ^= 1; }},
        {"CutByOne", 3, "the file is damaged: its content was changed or cut",
         [](std::string &f) { f.pop_back(); }},
        {"LastChunkDropped", 3, "the file is damaged: it was cut short",
         [](std::string &f) { f.resize(f.size() - (18928 + 16)); }},
        // a byte more in a short last chunk is a changed chunk
        {"Extended", 3, "the file is damaged: its content was changed or cut",
         [](std::string &f) { f += "x"; }},
        {"WrongPassphrase", 2, "the key does not open this file", [](std::string &) {},
         "wrong pass"},
    };
}

class StrongDamage : public Strong, public ::testing::WithParamInterface<int> {};

TEST_P(StrongDamage, StatusCauseAndOlderOutputKept) {
    const Damage d = damages()[GetParam()];
    seal("data.bin.age", plain_of(150000), "right pass");
    std::string file = read("data.bin.age");
    d.change(file);
    write("data.bin.age", file);
    const std::string older = "the older output, kept byte for byte\n";
    write("data.bin", older);
    RunResult r = run_program(dir, {"-s", "-d", "data.bin.age", d.pass});
    EXPECT_EQ(r.status, d.status);
    EXPECT_EQ(r.out,
              report("data.bin.age", "data.bin", true) + (d.status == 2 ? KEY_ERROR : READ_ERROR));
    EXPECT_EQ(r.err, cause_line("data.bin.age", d.cause));
    EXPECT_TRUE(read("data.bin") == older);
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"data.bin", "data.bin.age"}));
}

INSTANTIATE_TEST_SUITE_P(Parts, StrongDamage,
                         ::testing::Range(0, static_cast<int>(damages().size())),
                         [](const auto &info) { return std::string(damages()[info.param].label); });

// To standard output only verified chunks go: a change in the third leaves
// the first two, then status 3 with its cause.
TEST_F(Strong, StandardOutputGetsVerifiedChunksOnly) {
    const std::string plain = plain_of(150000);
    seal("data.age", plain, "right pass");
    std::string file = read("data.age");
    file[file.size() - 100] ^= 1;
    write("data.age", file);
    RunResult r = run_program(dir, {"-s", "-d", "-o", "-", "data.age", "right pass"});
    EXPECT_EQ(r.status, 3);
    EXPECT_TRUE(r.raw_out == plain.substr(0, 131072)) << r.raw_out.size();
    EXPECT_EQ(r.err,
              report("data.age", "-", true) + READ_ERROR +
                  cause_line("data.age", "the file is damaged: its content was changed or cut"));
}

// One run with both formats and one piped key: each file as its own.
TEST_F(Strong, BothFormatsInOneRun) {
    write("a.kmr", model_encrypt("the kmr text\n", "shared key"));
    seal("b.age", plain_of(5000), "shared key");
    RunResult r = run_program(dir, {"a.kmr", "b.age"}, "shared key\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read("a"), "the kmr text\n");
    EXPECT_TRUE(read("b") == plain_of(5000));
}

// The system's random source fails (a preloaded shim), at every call or at
// the first, the file key's: no file is made.
class StrongRandomFails : public Strong, public ::testing::WithParamInterface<const char *> {};

TEST_P(StrongRandomFails, NothingWritten) {
    if (!runs_natively())
        GTEST_SKIP() << "the failure is preloaded";
    write("f", plain_of(1000));
    const char *fail = GetParam();
    RunResult r = run_program(dir, {"-s", "f", "pass"}, "", [fail] {
        setenv("LD_PRELOAD", XALTEP_RANDOM_FAULTS, 1);
        setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
        setenv("XALTEP_FAIL_RANDOM", fail, 1);
    });
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, report("f", "f.age", false) + "Error in the system, not in the file.\n");
    EXPECT_EQ(r.err, cause_line("f", "the system's random source failed: Input/output error"));
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"f"});
}

INSTANTIATE_TEST_SUITE_P(Calls, StrongRandomFails, ::testing::Values("every", "first"),
                         [](const auto &info) { return std::string(info.param); });

// The sealed output cannot be written: a device that is always full, and a
// small disk (a 1 MiB tmpfs, which root cannot bypass) that fills mid-run.
class StrongOutputFull : public Strong, public ::testing::WithParamInterface<bool> {
  protected:
    void TearDown() override {
        if (mounted)
            umount2(path("disk").c_str(), MNT_DETACH);
        Strong::TearDown();
    }
    bool mounted = false;
};

TEST_P(StrongOutputFull, NothingLeft) {
    const bool disk = GetParam();
    if (disk) {
        std::filesystem::create_directory(path("disk"));
        mounted = mount("xaltep-test", path("disk").c_str(), "tmpfs", 0, "size=1m") == 0;
        if (!mounted)
            GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    }
    write("f", plain_of(2 * 1024 * 1024));
    const std::string out = disk ? "disk/f.age" : "/dev/full";
    RunResult r = run_program(dir, {"-s", "-o", out, "f", "pass"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, report("f", out, false) + WRITE_ERROR);
    const std::vector<std::string> left =
        disk ? std::vector<std::string>{"disk", "f"} : std::vector<std::string>{"f"};
    EXPECT_EQ(names_in(dir), left);
    if (disk) {
        EXPECT_EQ(names_in(path("disk")), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, StrongOutputFull, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "SmallDisk" : "DevFull"; });

// Every place pattern is in the writable memory of process pid (read through
// /proc/PID/mem, as root or the process's own user may), mappings of a GiB
// or more left out; -1 when the memory cannot be read.
static int places_in_memory(pid_t pid, const std::string &pattern) {
    const std::string proc = "/proc/" + std::to_string(pid);
    std::ifstream maps(proc + "/maps");
    std::ifstream mem(proc + "/mem", std::ios::binary);
    if (!maps || !mem)
        return -1;
    int places = 0;
    bool any = false;
    for (std::string line; std::getline(maps, line);) {
        std::istringstream fields(line);
        std::string range, perms;
        fields >> range >> perms;
        if (perms[1] != 'w')
            continue;
        const unsigned long start = std::stoul(range, nullptr, 16),
                            end = std::stoul(range.substr(range.find('-') + 1), nullptr, 16);
        if (end - start > (1ul << 30))
            continue; // AddressSanitizer's shadow: the program's own memory is far less
        std::string bytes(end - start, '\0');
        mem.clear();
        mem.seekg(static_cast<std::streamoff>(start));
        if (!mem.read(&bytes[0], static_cast<std::streamsize>(bytes.size())))
            continue; // such as [vvar]
        any = true;
        for (size_t at = 0; (at = bytes.find(pattern, at)) != std::string::npos; at++)
            places++;
    }
    return any ? places : -1;
}

// Once the payload key is made the file key is no longer needed: while a
// decryption waits on a FIFO after its first chunk, the process's memory holds
// no copy of it. The file is made by hand around a file key the test knows;
// the first chunk's plain text, which the run still holds, shows that the
// memory is read.
TEST_F(Strong, FileKeyLeavesMemoryMidStream) {
    if (!runs_natively())
        GTEST_SKIP() << "the process's memory is read through /proc";
    const std::string key = "\x9e\x37\x79\xb9\x7f\x4a\x7c\x15\xf3\x9c\xc0\x60\x5c\xed\xc8\x34";
    const std::string plain = plain_of(65536 + 500);
    const std::string file =
        age_by_hand("fifo pass", key, std::string(16, '\x2a'),
                    {{plain.substr(0, 65536), false}, {plain.substr(65536), true}});
    ASSERT_EQ(mkfifo(path("stream.age").c_str(), 0600), 0);
    FifoWriter fifo;
    ASSERT_TRUE(fifo.open(path("stream.age")));
    StartedProgram program(dir, {"stream.age", "fifo pass"});
    // The first chunk and a byte after it: the run hands that chunk out and
    // waits for the rest.
    const size_t second = file.size() - (500 + 16);
    ASSERT_TRUE(fifo.write(file.substr(0, second + 1)));
    const auto deadline = std::chrono::steady_clock::now() + WAIT_LIMIT;
    while (size_written(program.pid(), dir) != 65536) {
        ASSERT_FALSE(program.ended()) << "the run ended before its first chunk was written";
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the first chunk is not written";
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const int plain_places = places_in_memory(program.pid(), plain.substr(60000, 64));
    if (plain_places < 0)
        GTEST_SKIP() << "the process's memory cannot be read here (it takes root)";
    EXPECT_GT(plain_places, 0) << "the first chunk's plain text is not seen in memory";
    EXPECT_EQ(places_in_memory(program.pid(), key), 0) << "copies of the file key";
    ASSERT_TRUE(fifo.write(file.substr(second + 1)));
    fifo.close();
    RunResult r = program.finish(FINISH_MS);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(read("stream") == plain);
}

// The key's line as a passphrase, from fixtures age made with it typed.
static const std::string BARE_KEY = "key file saved without a line end";
static std::string long_key() {
    std::string key;
    while (key.size() < 3000)
        key += "a passphrase longer than any .kmr key, ";
    return key.substr(0, 3000);
}

// The line is the passphrase exactly, wherever it comes from: a key file
// saved without a line end (Notepad's way) or a line piped without one, and
// a line of 3,000 bytes, past what a .kmr key keeps, as a key file, piped or
// as the argument.
TEST_F(Strong, KeyLineIsThePassphraseExactly) {
    write("bare.txt", fixture("age_bare_key.txt"));
    write("long.txt", fixture("age_long_key.txt"));
    ASSERT_EQ(read("bare.txt"), BARE_KEY) << "no line end";
    ASSERT_EQ(read("long.txt"), long_key() + "\n");
    struct Case {
        const char *fixture;
        std::vector<std::string> key_args;
        std::string piped;
        std::string plain;
    };
    const std::string bare_plain = "Opened with a key file's line.\n";
    const std::string long_plain = "Opened with 3,000 bytes of passphrase.\n";
    const std::vector<Case> cases = {
        {"age_bare_key", {"-k", "bare.txt"}, "", bare_plain},
        {"age_bare_key", {}, BARE_KEY, bare_plain},
        {"age_long_key", {"-k", "long.txt"}, "", long_plain},
        {"age_long_key", {}, long_key() + "\r\n", long_plain},
        {"age_long_key", {"", long_key()}, "", long_plain},
    };
    for (const Case &c : cases) {
        write("x.age", fixture(std::string(c.fixture) + ".age"));
        std::vector<std::string> args = {"x.age"};
        if (!c.key_args.empty() && c.key_args[0].empty())
            args.push_back(c.key_args[1]); // the key argument
        else
            args.insert(args.begin(), c.key_args.begin(), c.key_args.end());
        RunResult r = run_program(dir, args, c.piped);
        EXPECT_EQ(r.status, 0) << c.fixture << " " << args[0] << r.out << r.err;
        EXPECT_EQ(r.err, "") << c.fixture << " " << args[0];
        EXPECT_TRUE(exists("x") && read("x") == c.plain) << c.fixture << " " << args[0];
        std::filesystem::remove(path("x"));
    }
}

// The other way: what the program writes with those key files, age opens
// with the passphrase typed.
TEST_F(Strong, KeyFileLinesOpenWithAge) {
    if (!age_available())
        GTEST_SKIP() << "needs Debian's age and python3";
    const std::string plain = plain_of(70000, 11);
    for (const std::string key_file : {"age_bare_key.txt", "age_long_key.txt"}) {
        write("x.bin", plain);
        write("key.txt", fixture(key_file));
        RunResult r = run_program(dir, {"-s", "-f", "-k", "key.txt", "x.bin"});
        ASSERT_EQ(r.status, 0) << key_file << r.err;
        const std::string pass = key_file == "age_bare_key.txt" ? BARE_KEY : long_key();
        ASSERT_TRUE(run_age("decrypt", path("x.bin.age"), path("opened"), pass)) << key_file;
        EXPECT_TRUE(read("opened") == plain) << key_file;
        std::filesystem::remove(path("opened"));
    }
}

// One run with both formats and one key line: the .kmr file takes it by the
// key rules (a line without a line end filled with zeros to 2,400 bytes, a
// longer one cut there), the strong file exactly.
TEST_F(Strong, BothFormatsTakeTheLineEachByItsRule) {
    const std::string text = "the kmr text\n";
    struct Case {
        std::string fixture, kmr_key;
    };
    for (const Case &c :
         {Case{"age_bare_key", BARE_KEY + std::string(2400 - BARE_KEY.size(), '\0')},
          Case{"age_long_key", long_key().substr(0, 2400)}}) {
        write("a.txt", text);
        write("x.age", fixture(c.fixture + ".age"));
        write("key.txt", fixture(c.fixture + ".txt"));
        RunResult r = run_program(dir, {"-f", "-k", "key.txt", "a.txt", "x.age"});
        EXPECT_EQ(r.status, 0) << c.fixture << r.err;
        EXPECT_TRUE(read("a.txt.kmr") == model_encrypt(text, c.kmr_key)) << c.fixture;
        EXPECT_TRUE(exists("x") && read("x").rfind("Opened with", 0) == 0) << c.fixture;
        std::filesystem::remove(path("x"));
    }
}

// Up to 65,536 bytes a line is the passphrase; a longer one is refused with
// its reason, before any file is touched, where the strong format needs it,
// and cut as ever for a .kmr file.
TEST_F(Strong, PassphraseOfAtMost64KiB) {
    std::string longest(65536, 'p');
    for (size_t i = 0; i < longest.size(); i += 7)
        longest[i] = static_cast<char>('a' + i % 26);
    write("longest.txt", longest + "\n");
    write("longer.txt", longest + "x\n");
    write("a.txt", "plain text");
    RunResult r = run_program(dir, {"-s", "-k", "longest.txt", "a.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string open = shell_quoted(XALTEP_AGE_TOOL) + " open " + shell_quoted(longest) +
                             " < " + shell_quoted(path("a.txt.age")) + " > " +
                             shell_quoted(path("opened"));
    ASSERT_EQ(std::system(open.c_str()), 0);
    EXPECT_EQ(read("opened"), "plain text");
    std::filesystem::remove(path("a.txt.age"));

    const std::string too_long = "longer than 65,536 bytes";
    r = run_program(dir, {"-s", "-k", "longer.txt", "a.txt"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, KEY_ERROR);
    EXPECT_EQ(r.err, cause_line("longer.txt", "the key file's first line is " + too_long));
    r = run_program(dir, {"-s", "a.txt"}, longest + "x");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "Enter the key: " + KEY_ERROR);
    EXPECT_EQ(r.err, program_name() + ": the key is " + too_long + "\n");
    if (runs_natively()) { // Windows' command line holds 32,767 characters
        r = run_program(dir, {"-s", "a.txt", longest + "x"});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, program_name() + ": the key argument is " + too_long + "\n");
    }
    EXPECT_EQ(names_in(dir),
              (std::vector<std::string>{"a.txt", "longer.txt", "longest.txt", "opened"}));
    r = run_program(dir, {"-k", "longer.txt", "a.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(read("a.txt.kmr") == model_encrypt("plain text", longest.substr(0, 2400)));
}

// An empty passphrase, piped or no line at all, is the key error with its
// reason.
TEST_F(Strong, EmptyPipedPassphraseSaysWhy) {
    write("a.txt", "plain text");
    for (const std::string piped : {"\n", "\r\n", ""}) {
        RunResult r = run_program(dir, {"-s", "a.txt"}, piped);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "Enter the key: " + KEY_ERROR);
        EXPECT_EQ(r.err, program_name() + ": the key is empty\n") << piped.size();
        EXPECT_EQ(names_in(dir), std::vector<std::string>{"a.txt"});
    }
}

// "pässwörd Ċ 🔑": U+010A's UTF-16 holds a line feed's byte, and the key is
// a pair of surrogates.
static const std::string TEXT_PASS = "p\xC3\xA4ssw\xC3\xB6rd \xC4\x8A \xF0\x9F\x94\x91";
static const std::vector<unsigned> TEXT_UNITS = {0x70, 0xE4, 0x73,  0x73, 0x77,   0xF6,  0x72,
                                                 0x64, 0x20, 0x10A, 0x20, 0xD83D, 0xDD11};

// Code units as UTF-16 bytes, little-endian or big-endian.
static std::string utf16(const std::vector<unsigned> &units, bool little) {
    std::string bytes;
    for (unsigned u : units) {
        const char low = static_cast<char>(u & 0xFF), high = static_cast<char>(u >> 8);
        bytes += little ? std::string{low, high} : std::string{high, low};
    }
    return bytes;
}

static std::vector<unsigned> with(std::vector<unsigned> units, const std::string &ascii) {
    units.insert(units.end(), ascii.begin(), ascii.end());
    return units;
}

// A key line by the .kmr key rules, written out here: up to the first line
// feed byte, a carriage return right before it dropped; with no line feed,
// filled with zeros to 2,400 bytes.
static std::string kmr_key_of(const std::string &file) {
    const size_t end = file.find('\n');
    if (end == std::string::npos)
        return file + std::string(2400 - file.size(), '\0');
    return file.substr(0, end > 0 && file[end - 1] == '\r' ? end - 1 : end);
}

struct KeyText {
    const char *name;
    std::string file;
};

class StrongKeyText : public Strong, public ::testing::WithParamInterface<KeyText> {};

// A key file's first line is text for the strong format: a UTF-8 BOM
// dropped, UTF-16 with its BOM (Notepad's "Unicode", either byte order)
// decoded to UTF-8, a CR before the line end dropped; the .kmr file of the
// same run takes the file's bytes as they are.
TEST_P(StrongKeyText, PassphraseIsTheTextKmrKeyTheBytes) {
    const KeyText c = GetParam();
    write("key.txt", c.file);
    write("a.txt", "the kmr text\n");
    seal("x.age", "the strong text\n", TEXT_PASS);
    RunResult r = run_program(dir, {"-k", "key.txt", "a.txt", "x.age"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(exists("x") && read("x") == "the strong text\n");
    EXPECT_TRUE(read("a.txt.kmr") == model_encrypt("the kmr text\n", kmr_key_of(c.file)));
}

INSTANTIATE_TEST_SUITE_P(
    Files, StrongKeyText,
    ::testing::Values(KeyText{"Utf8", TEXT_PASS + "\nsecond line\n"},
                      KeyText{"Utf8Bom", "\xEF\xBB\xBF" + TEXT_PASS + "\r\nsecond line\r\n"},
                      KeyText{"Utf8BomNoLineEnd", "\xEF\xBB\xBF" + TEXT_PASS},
                      KeyText{"Utf16Le",
                              "\xFF\xFE" + utf16(with(TEXT_UNITS, "\r\nline 2\r\n"), true)},
                      KeyText{"Utf16LeNoLineEnd", "\xFF\xFE" + utf16(TEXT_UNITS, true)},
                      KeyText{"Utf16Be", "\xFE\xFF" + utf16(with(TEXT_UNITS, "\nline 2\n"), false)},
                      KeyText{"Utf16BeCrLf", "\xFE\xFF" + utf16(with(TEXT_UNITS, "\r\n"), false)}),
    [](const auto &info) { return std::string(info.param.name); });

// A key file's line that is not text in its encoding: refused with the
// reason for the strong format, before any file is touched; a .kmr run takes
// its bytes as ever.
TEST_F(Strong, KeyFileThatIsNotText) {
    struct Case {
        std::string file, cause;
    };
    const std::vector<Case> cases = {
        {"\xEF\xBB\xBFp\xE4ss\n", "the key file's first line is not UTF-8 text"},
        {"\xFF\xFE" + utf16({0x70, 0xD83D, 0x70, 0x0A}, true),
         "the key file's first line is not UTF-16 text"},
        {"\xFE\xFF" + utf16({0x70, 0x71}, false) + std::string(1, '\0'),
         "the key file's first line is not UTF-16 text"},
        {std::string("\xFF\xFE\r\n\0", 5), "the key file's first line is not UTF-16 text"},
        {"\xFF\xFE" + utf16({0x0D, 0x0A}, true), "the key file's first line is empty"},
        {"\xEF\xBB\xBF\r\n", "the key file's first line is empty"},
    };
    write("a.txt", "plain text");
    for (const Case &c : cases) {
        write("key.txt", c.file);
        RunResult r = run_program(dir, {"-s", "-k", "key.txt", "a.txt"});
        EXPECT_EQ(r.status, 2) << c.cause;
        EXPECT_EQ(r.out, KEY_ERROR);
        EXPECT_EQ(r.err, cause_line("key.txt", c.cause));
        EXPECT_EQ(names_in(dir), (std::vector<std::string>{"a.txt", "key.txt"}));
        r = run_program(dir, {"-k", "key.txt", "a.txt"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(read("a.txt.kmr") == model_encrypt("plain text", kmr_key_of(c.file)));
        std::filesystem::remove(path("a.txt.kmr"));
    }
}

// A key file's line that is not UTF-8: "pässwörd" as cmd's echo writes it in
// code page 437 or 850, the consoles of Western Europe and of the suite's
// Wine (ä is 84, ö 94). On Windows it is read in the console's code page;
// elsewhere no code page is known, and it is refused with the reason.
TEST_F(Strong, KeyFileInTheConsolesCodePage) {
    write("key.txt", "p\x84ssw\x94rd\r\n");
    write("a.txt", "plain text");
    seal("x.age", "opened\n", "p\xC3\xA4ssw\xC3\xB6rd");
    RunResult r = run_program(dir, {"-k", "key.txt", "x.age"});
    if (runs_natively()) {
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, KEY_ERROR);
        EXPECT_EQ(r.err, cause_line("key.txt", "the key file's first line is not UTF-8 text"));
        EXPECT_EQ(names_in(dir), (std::vector<std::string>{"a.txt", "key.txt", "x.age"}));
    } else {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(exists("x") && read("x") == "opened\n");
    }
    r = run_program(dir, {"-k", "key.txt", "a.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(read("a.txt.kmr") == model_encrypt("plain text", "p\x84ssw\x94rd"))
        << "the .kmr key is the bytes";
}

// An existing output written in place directly, where no new file can be made
// anywhere (no unnamed files, no hidden names): every chunk verifies before
// the first byte reaches it. A file cut or changed in its second chunk leaves
// the older output byte for byte, in its own inode; a whole one, also armored,
// is written there exactly. An input read once (a pipe) cannot be verified
// before it: refused before anything is read, the older output kept.
struct StrongInPlaceCase {
    const char *label;
    int status;
    std::string message; // after the report
    std::string cause;   // on the input, or (for the pipe) on the output
    std::function<void(std::string &)> change;
    bool armored = false;
    bool piped = false;
};

static std::vector<StrongInPlaceCase> in_place_cases() {
    // the second chunk's sealed bytes begin after the header, the nonce and
    // the first chunk's 65,536 bytes and tag
    auto second = [](const std::string &f) { return line_start(f, 4) + 16 + 65552; };
    const std::string changed = "the file is damaged: its content was changed or cut";
    return {
        {"Whole", 0, "", "", [](std::string &) {}},
        {"WholeArmored", 0, "", "", [](std::string &) {}, true},
        {"SecondChunkChanged", 3, READ_ERROR, changed,
         [=](std::string &f) { f[second(f) + 1000] ^= 1; }},
        {"CutInSecondChunk", 3, READ_ERROR, changed,
         [=](std::string &f) { f.resize(second(f) + 1000); }},
        {"CutAfterSecondChunk", 3, READ_ERROR, "the file is damaged: it was cut short",
         [=](std::string &f) { f.resize(second(f) + 65552); }},
        {"FromAPipe", 3, WRITE_ERROR,
         "it is written in place, and an input that can be read only once cannot be verified "
         "before it: kept",
         [](std::string &) {}, false, true},
    };
}

class StrongInPlace : public Strong, public ::testing::WithParamInterface<int> {};

TEST_P(StrongInPlace, VerifiedWholeBeforeTheFirstWrite) {
    if (!runs_natively())
        GTEST_SKIP() << "the Windows program always writes a hidden file";
    const StrongInPlaceCase c = in_place_cases()[GetParam()];
    const std::string plain = plain_of(150000);
    seal("data.bin.age", plain, "right pass");
    std::string file = read("data.bin.age");
    c.change(file);
    write("data.bin.age", file);
    if (c.armored) {
        const std::string armor =
            "{ echo '-----BEGIN AGE ENCRYPTED FILE-----'; base64 -w 64 < " +
            shell_quoted(path("data.bin.age")) + "; echo '-----END AGE ENCRYPTED FILE-----'; } > " +
            shell_quoted(path("armored")) + " && mv " + shell_quoted(path("armored")) + " " +
            shell_quoted(path("data.bin.age"));
        ASSERT_EQ(std::system(armor.c_str()), 0);
    }
    const std::string older = std::string(200000, 'o') + "the older output\n";
    write("data.bin", older);
    struct stat before;
    ASSERT_EQ(stat(path("data.bin").c_str(), &before), 0);
    const auto in_place = [] {
        setenv("LD_PRELOAD", XALTEP_NO_UNNAMED_FILES, 1);
        setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
        setenv("XALTEP_NO_HIDDEN_NAMES", "1", 1);
    };
    RunResult r = c.piped
                      ? run_program(dir, {"-s", "-d", "-o", "data.bin", "-", "right pass"},
                                    read("data.bin.age"), in_place)
                      : run_program(dir, {"-s", "-d", "data.bin.age", "right pass"}, "", in_place);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_EQ(r.out, report(c.piped ? "-" : "data.bin.age", "data.bin", true) + c.message);
    struct stat after;
    ASSERT_EQ(stat(path("data.bin").c_str(), &after), 0) << "the output is there";
    EXPECT_EQ(after.st_ino, before.st_ino) << "written in place";
    if (c.status == 0) {
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(read("data.bin") == plain) << "exactly the plain text";
    } else {
        EXPECT_EQ(r.err, cause_line(c.piped ? "data.bin" : "data.bin.age", c.cause));
        EXPECT_TRUE(read("data.bin") == older) << "the older output byte for byte";
    }
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"data.bin", "data.bin.age"}));
}

INSTANTIATE_TEST_SUITE_P(Files, StrongInPlace,
                         ::testing::Range(0, static_cast<int>(in_place_cases().size())),
                         [](const auto &info) {
                             return std::string(in_place_cases()[info.param].label);
                         });

// The system failing the strong format on an input read well is said as the
// system's failure, not the file's: a random source that fails (the fault
// shim's getrandom), or the memory the key derivation needs refused (an
// address-space limit, which root cannot bypass), both ways. Nothing is
// written and the older output stays.
struct SystemCase {
    const char *label;
    bool encrypt;
    std::string cause;
    bool random_fails; // else the memory is refused
    friend void PrintTo(const SystemCase &c, std::ostream *os) { *os << c.label; }
};

class StrongSystemFails : public Strong, public ::testing::WithParamInterface<SystemCase> {};

TEST_P(StrongSystemFails, SaysTheSystemFailed) {
    const SystemCase c = GetParam();
    if (!runs_natively())
        GTEST_SKIP() << "a preloaded shim and a resource limit";
#if defined(__SANITIZE_ADDRESS__)
    if (!c.random_fails)
        GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
#endif
    if (c.encrypt)
        write("data.bin", "the plain text\n");
    else
        seal("data.bin.age", "the plain text\n", "pass", 16);
    const std::string older = "the older output\n";
    const std::string output = c.encrypt ? "data.bin.age" : "data.bin";
    write(output, older);
    const bool random_fails = c.random_fails;
    RunResult r = run_program(dir, {"-s", c.encrypt ? "data.bin" : "data.bin.age", "pass"}, "",
                              [random_fails] {
                                  setenv("LD_PRELOAD", XALTEP_RANDOM_FAULTS, 1);
                                  setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
                                  if (random_fails) {
                                      setenv("XALTEP_FAIL_RANDOM", "every", 1);
                                  } else {
                                      struct rlimit limit = {48 << 20, 48 << 20};
                                      setrlimit(RLIMIT_AS, &limit);
                                  }
                              });
    const std::string input = c.encrypt ? "data.bin" : "data.bin.age";
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, report(input, output, !c.encrypt) + "Error in the system, not in the file.\n");
    EXPECT_EQ(r.err, cause_line(input, c.cause));
    EXPECT_EQ(read(output), older);
    EXPECT_EQ(names_in(dir).size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, StrongSystemFails,
    ::testing::Values(SystemCase{"RandomSource", true,
                                 "the system's random source failed: Input/output error", true},
                      SystemCase{"MemoryEncrypting", true,
                                 "there is not enough memory for the key derivation", false},
                      SystemCase{"MemoryDecrypting", false,
                                 "there is not enough memory for the key derivation", false}),
    [](const auto &info) { return std::string(info.param.label); });
