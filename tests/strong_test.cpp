// The strong format through the whole program: files travel both ways with
// Debian's age program (driven through a pseudo-terminal by age_run.py), and
// every damaged, cut, extended or foreign file, and every wrong passphrase,
// ends with its status and cause, the older output byte for byte and nothing
// left behind. Files to read are made at a low work factor by the format's
// module (age_tool) where the test is not about the other program.
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "e2e_support.h"
#include "launcher.h"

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

// The plain bytes of a test file: every value, in no simple run.
static std::string plain_of(size_t size, unsigned seed = 1) {
    std::string plain(size, '\0');
    unsigned x = seed * 2654435761u + 12345u;
    for (size_t i = 0; i < size; i++) {
        x = x * 1103515245u + 12345u;
        plain[i] = static_cast<char>(x >> 23);
    }
    return plain;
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

// What a file named .age becomes: decrypted only when it begins as an age
// file; the .kmr bytes otherwise exactly as the cipher's model says, a FIFO's
// first bytes not lost; -s without a .age name writes NAME.age.
TEST_F(Strong, NamesFollowTheBeginning) {
    const std::string text = "not an age file\n";
    write("plain.age", text);
    write(".age", text);
    RunResult r = run_program(dir, {"plain.age", "k"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, report("plain.age", "plain.age.kmr", false));
    EXPECT_TRUE(read("plain.age.kmr") == model_encrypt(text, "k"));
    r = run_program(dir, {".age", "k"});
    EXPECT_EQ(r.out, report(".age", ".age.kmr", false));
    EXPECT_TRUE(read(".age.kmr") == model_encrypt(text, "k"));

    if (!runs_natively())
        return; // a FIFO is a POSIX file
    ASSERT_EQ(mkfifo(path("pipe.age").c_str(), 0600), 0);
    seal("sealed.age", plain_of(70000), "fifo pass");
    for (const std::string feed : {"sealed.age", "plain.age"}) {
        pid_t writer = fork();
        if (writer == 0) {
            std::string bytes = read(feed);
            int fd = open(path("pipe.age").c_str(), O_WRONLY);
            (void)!::write(fd, bytes.data(), bytes.size());
            _exit(0);
        }
        r = run_program(dir, {"-f", "-o", "out", "pipe.age", "fifo pass"});
        waitpid(writer, nullptr, 0);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(read("out") ==
                    (feed == "sealed.age" ? plain_of(70000) : model_encrypt(text, "fifo pass")))
            << feed;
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
        {"Version", 3, NOT_AGE, [](std::string &f) { f[20] = '2'; }},
        {"CarriageReturn", 3, NOT_AGE, [](std::string &f) { f.insert(21, "\r"); }},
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
        {"PublicKey", 2, "the file was made for a public key, not a passphrase",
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

// An existing output written in place directly, where no new file can be made
// anywhere (no unnamed files, no hidden names): every chunk verifies before
// the first byte reaches it. A file cut or changed in its second chunk leaves
// the older output byte for byte, in its own inode; a whole one, also armored,
// is written there exactly. An input read once (a pipe) cannot be verified
// before it: refused before anything is read, the older output kept.
struct InPlaceCase {
    const char *label;
    int status;
    std::string message; // after the report
    std::string cause;   // on the input, or (for the pipe) on the output
    std::function<void(std::string &)> change;
    bool armored = false;
    bool piped = false;
};

static std::vector<InPlaceCase> in_place_cases() {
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
    const InPlaceCase c = in_place_cases()[GetParam()];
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
                                  setenv("LD_PRELOAD", XALTEP_OUTPUT_FAULTS, 1);
                                  setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
                                  if (random_fails) {
                                      setenv("XALTEP_FAIL_GETRANDOM", "1", 1);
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
