// Public keys through the whole program: files for recipients and keys made
// here travel both ways with Debian's age and age-keygen, and every refused
// key, file or command line ends with its status and cause, the older output
// byte for byte and nothing left behind.
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sys/stat.h>

#include "e2e_support.h"
#include "launcher.h"

static bool age_available() {
    return std::system("command -v age >/dev/null 2>&1 && command -v age-keygen >/dev/null 2>&1") ==
           0;
}

static const int MIB3 = 3 * 1024 * 1024 + 5;

// Runs a shell command; its standard output, and its status in *status.
static std::string shell(const std::string &command, int *status = nullptr) {
    std::string out;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return out;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, got);
    const int ended = pclose(pipe);
    if (status != nullptr)
        *status = WIFEXITED(ended) ? WEXITSTATUS(ended) : -1;
    return out;
}

// Each test has a home of its own, outside its folder: the default identity
// file is looked for there, never in the home of whoever runs the tests.
class PublicKeys : public Folder {
  protected:
    void SetUp() override {
        Folder::SetUp();
        home = dir + ".home";
        std::filesystem::create_directory(home);
        keep("HOME", home.c_str());
        keep("XDG_CONFIG_HOME", nullptr);
    }
    void TearDown() override {
        for (const auto &kept : saved)
            kept.second.first ? setenv(kept.first.c_str(), kept.second.second.c_str(), 1)
                              : unsetenv(kept.first.c_str());
        std::filesystem::remove_all(home);
        Folder::TearDown();
    }
    void keep(const char *name, const char *value) {
        const char *old = getenv(name);
        saved.push_back({name, {old != nullptr, old != nullptr ? old : ""}});
        value != nullptr ? setenv(name, value, 1) : unsetenv(name);
    }
    // A new key by age-keygen in name; its recipient.
    std::string age_keygen(const std::string &name) {
        shell("age-keygen -o " + shell_quoted(path(name)) + " 2>/dev/null");
        std::string recipient = shell("age-keygen -y " + shell_quoted(path(name)));
        return recipient.substr(0, recipient.find('\n'));
    }
    // Whether age -d -i identity opens file into out, which then holds plain.
    bool age_opens(const std::string &identity, const std::string &file, const std::string &plain) {
        int status = -1;
        std::string opened = shell(
            "age -d -i " + shell_quoted(path(identity)) + " " + shell_quoted(path(file)), &status);
        return status == 0 && opened == plain;
    }
    std::string home;
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> saved;
};

// The program writes for two recipients, one from -r (age-keygen's key) and
// one from a recipients file with comments, CR LF and empty lines (a key made
// by --keygen); no key is read, and age opens every file with either secret
// key, at the chunks' edges and armored.
TEST_F(PublicKeys, ProgramWritesForRecipientsAgeOpens) {
    if (!age_available())
        GTEST_SKIP() << "needs Debian's age and age-keygen";
    const std::string theirs = age_keygen("theirs.txt");
    RunResult r = run_program(dir, {"--keygen", "-o", "mine.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string mine = r.out.substr(0, r.out.find('\n'));
    EXPECT_EQ(shell("age-keygen -y " + shell_quoted(path("mine.txt"))), mine + "\n");
    write("team.txt", "# the team\r\n\r\n  " + mine + "\r\n# end\n");
    const std::vector<size_t> sizes = {0, 1, 65536, 65537, MIB3};
    std::vector<std::string> args = {"-r", theirs, "-R", "team.txt"};
    for (size_t size : sizes) {
        write("f" + std::to_string(size), plain_of(size, static_cast<unsigned>(size)));
        args.push_back("f" + std::to_string(size));
    }
    r = run_program(dir, args, "not a key\n");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.find("Enter the key"), std::string::npos) << r.out;
    for (size_t size : sizes) {
        const std::string name = "f" + std::to_string(size);
        const std::string sealed = read(name + ".age");
        EXPECT_EQ(sealed.rfind("age-encryption.org/v1\n-> X25519 ", 0), 0u) << name;
        size_t stanzas = 0;
        for (size_t at = sealed.find("\n-> X25519 "); at != std::string::npos && at < 400;
             at = sealed.find("\n-> X25519 ", at + 1))
            stanzas++;
        EXPECT_EQ(stanzas, 2u) << name;
        const std::string plain = plain_of(size, static_cast<unsigned>(size));
        EXPECT_TRUE(age_opens("theirs.txt", name + ".age", plain)) << name;
        EXPECT_TRUE(age_opens("mine.txt", name + ".age", plain)) << name;
    }

    write("a.txt", plain_of(100000, 3));
    r = run_program(dir, {"-a", "-r", theirs, "a.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string armored = read("a.txt.age");
    EXPECT_EQ(armored.rfind("-----BEGIN AGE ENCRYPTED FILE-----\n", 0), 0u);
    EXPECT_EQ(armored.substr(armored.size() - 33), "-----END AGE ENCRYPTED FILE-----\n");
    EXPECT_TRUE(age_opens("theirs.txt", "a.txt.age", plain_of(100000, 3)));

    // -R -: the recipients from standard input
    write("p.txt", "piped recipients");
    r = run_program(dir, {"-R", "-", "p.txt"}, "# from a pipe\n" + theirs + "\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(age_opens("theirs.txt", "p.txt.age", "piped recipients"));
}

// -a with a passphrase: the armor age -a writes, which age opens with the
// passphrase typed (age_run.py drives it through a pseudo-terminal).
TEST_F(PublicKeys, ArmorWithPassphraseAgeOpens) {
    if (std::system("command -v age >/dev/null 2>&1 && command -v python3 >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs Debian's age and python3";
    write("t.txt", plain_of(70000, 5));
    write("pass.txt", "armored pass\n");
    RunResult r = run_program(dir, {"-a", "-k", "pass.txt", "t.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string armored = read("t.txt.age");
    EXPECT_EQ(
        armored.rfind(
            "-----BEGIN AGE ENCRYPTED FILE-----\nYWdlLWVuY3J5cHRpb24ub3JnL3YxCi0+IHNjcnlwdC", 0),
        0u)
        << armored.substr(0, 100);
    const std::string command =
        "python3 " + shell_quoted(std::string(XALTEP_TESTS) + "/age_run.py") + " decrypt " +
        shell_quoted(path("t.txt.age")) + " " + shell_quoted(path("t.opened")) + " 'armored pass'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_TRUE(read("t.opened") == plain_of(70000, 5));
}

// age writes for a key --keygen made in the default identity file, and the
// program opens its files with that file and no question (under Wine, whose
// %APPDATA% is its prefix's, a key file given with -i); with -i, a file of
// several keys opens what any of them opens.
TEST_F(PublicKeys, AgeWritesProgramOpens) {
    if (!age_available())
        GTEST_SKIP() << "needs Debian's age and age-keygen";
    const bool native = runs_natively();
    RunResult r = run_program(dir, native ? std::vector<std::string>{"--keygen"}
                                          : std::vector<std::string>{"--keygen", "-o", "mine.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string identity = native ? home + "/.config/xaltep/identity.txt" : path("mine.txt");
    const std::string text = read_file(identity);
    EXPECT_TRUE(std::regex_match(text, std::regex("# created: \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:"
                                                  "\\d\\dZ\n# public key: (age1[a-z0-9]{58})\n"
                                                  "AGE-SECRET-KEY-1[A-Z0-9]{58}\n")))
        << text;
    const std::string mine = r.out.substr(0, r.out.find('\n'));
    EXPECT_EQ(shell("age-keygen -y " + shell_quoted(identity)), mine + "\n");
    EXPECT_NE(text.find("# public key: " + mine + "\n"), std::string::npos);
    struct stat st;
    ASSERT_EQ(stat(identity.c_str(), &st), 0);
    if (native) {
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }

    struct File {
        std::string name;
        size_t size;
        const char *how;
    };
    const std::vector<File> files = {{"empty", 0, ""},    {"one", 1, ""},
                                     {"edge", 65536, ""}, {"past", 65537, ""},
                                     {"large", MIB3, ""}, {"armored", 100000, "-a "}};
    std::vector<std::string> names;
    if (!native)
        names = {"-i", "mine.txt"};
    for (const File &f : files) {
        write(f.name + ".plain", plain_of(f.size, 9));
        ASSERT_EQ(std::system(("age " + std::string(f.how) + "-r " + mine + " -o " +
                               shell_quoted(path(f.name + ".age")) + " " +
                               shell_quoted(path(f.name + ".plain")))
                                  .c_str()),
                  0);
        names.push_back(f.name + ".age");
    }
    r = run_program(dir, names, "not a key\n");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    for (const File &f : files)
        EXPECT_TRUE(exists(f.name) && read(f.name) == plain_of(f.size, 9)) << f.name;

    // -i: a stranger's key first, then the one that opens it
    const std::string stranger = age_keygen("stranger.txt");
    write("both.txt", read("stranger.txt") + read_file(identity));
    ASSERT_EQ(std::system(("age -r " + mine + " -r " + stranger + " -o " +
                           shell_quoted(path("two.age")) + " " + shell_quoted(path("edge.plain")))
                              .c_str()),
              0);
    r = run_program(dir, {"-i", "both.txt", "two.age"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(read("two") == plain_of(65536, 9));
}

// --public prints what age-keygen -y prints, for a file of several keys.
TEST_F(PublicKeys, PublicAsAgeKeygenShows) {
    if (!age_available())
        GTEST_SKIP() << "needs Debian's age and age-keygen";
    age_keygen("one.txt");
    age_keygen("two.txt");
    write("keys.txt", read("one.txt") + "\n\n" + read("two.txt"));
    RunResult r = run_program(dir, {"--public", "keys.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, shell("age-keygen -y " + shell_quoted(path("keys.txt"))));
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2);
}

// A new key never replaces a file: -o's or the default one, byte for byte;
// -o - writes the identity to standard output and no file; XDG_CONFIG_HOME's
// folders are made.
TEST_F(PublicKeys, KeygenNeverReplaces) {
    write("old.txt", "an older file\n");
    RunResult r = run_program(dir, {"--keygen", "-o", "old.txt"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, WRITE_ERROR);
    EXPECT_NE(r.err.find("old.txt: it exists, and a new key never replaces a file"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(read("old.txt"), "an older file\n");

    r = run_program(dir, {"--keygen", "-o", "-"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(
        std::regex_match(r.out, std::regex("# created: [-0-9T:]+Z\n# public key: age1[a-z0-9]{58}\n"
                                           "AGE-SECRET-KEY-1[A-Z0-9]{58}\n")))
        << r.out;
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"old.txt"});
    if (!runs_natively())
        return; // the default file's place is Windows' own
    keep("XDG_CONFIG_HOME", (home + "/a/b").c_str());
    r = run_program(dir, {"--keygen"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string identity = home + "/a/b/xaltep/identity.txt";
    const std::string first = read_file(identity);
    EXPECT_NE(first.find("# public key: " + r.out), std::string::npos) << first;
    r = run_program(dir, {"--keygen"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(read_file(identity), first);
}

// Every refusal: its status and cause, the older outputs byte for byte and
// no file left. A recipient or an identity file that does not parse, and
// options that cannot go together, end before any file is read (status 1); a
// key that opens nothing is the key error (2); a broken stanza the file
// error (3). A secret key is never said.
TEST_F(PublicKeys, RefusalsKeepEverything) {
    if (!age_available())
        GTEST_SKIP() << "needs Debian's age and age-keygen";
    const std::string recipient = age_keygen("key.txt");
    const std::string stranger = age_keygen("stranger.txt");
    const std::string secret = read("key.txt").substr(read("key.txt").find("AGE-SECRET"), 74);
    write("g.plain", "plain text");
    ASSERT_EQ(std::system(("age -r " + recipient + " -o " + shell_quoted(path("g.age")) + " " +
                           shell_quoted(path("g.plain")))
                              .c_str()),
              0);
    std::filesystem::remove(path("g.plain"));
    const std::string good = read("g.age");
    const size_t share = good.find("-> X25519 ") + 10;
    const size_t body = good.find('\n', share);
    // a stanza of another type alone, one whose share gives the all-zero
    // secret, and an scrypt stanza beside a public key's
    const std::string unknown = good.substr(0, share - 7) + "foo" + good.substr(share - 1);
    const std::string zero = good.substr(0, share) + std::string(43, 'A') + good.substr(body);
    // the share's stanza with an argument more, its last base64 character
    // carrying bits past the 32 bytes, and a body of 33 bytes
    const std::string extra = good.substr(0, body) + " x" + good.substr(body);
    const char last = good[body - 1];
    const std::string odd =
        good.substr(0, body - 1) + (last == 'B' ? 'C' : 'B') + good.substr(body);
    const std::string long_body =
        good.substr(0, good.find('\n', body + 1)) + "A" + good.substr(good.find('\n', body + 1));
    const std::string scrypt_too = good.substr(0, share - 10) +
                                   "-> scrypt AAAAAAAAAAAAAAAAAAAAAA 10\n" + std::string(43, 'A') +
                                   "\n" + good.substr(share - 10);
    const std::string flipped = // a character of the key changed: no checksum holds
        recipient.substr(0, 10) + (recipient[10] == 'q' ? 'p' : 'q') + recipient.substr(11);
    std::string mixed = recipient;
    const size_t letter = mixed.find_first_of("abcdefghijklmnopqrstuvwxyz", 4);
    mixed[letter] = static_cast<char>(toupper(mixed[letter]));
    struct Case {
        std::vector<std::string> args;
        std::string input; // the .age file's bytes, when it is decrypted
        int status;
        std::string cause;
    };
    const std::vector<Case> cases = {
        {{"-r", flipped, "f"}, "", 1, flipped + ": the key is not an age key"},
        {{"-r", mixed, "f"}, "", 1, "the key mixes upper and lower case"},
        {{"-r", recipient.substr(0, 61), "f"}, "", 1, "the key is not an age key"},
        {{"-r", secret, "f"}, "", 1, "-r: the key is not an age public key"},
        {{"-R", "bad.txt", "f"}, "", 1, "bad.txt: line 3: the key is not an age key"},
        {{"-s", "-r", recipient, "f"}, "", 1, "-r and -R encrypt for public keys"},
        {{"-k", "key.txt", "-r", recipient, "f"}, "", 1, "-r and -R encrypt for public keys"},
        {{"-d", "-r", recipient, "g.age"}, good, 1, "-r and -R encrypt, and -d and -i decrypt"},
        {{"-e", "-i", "key.txt", "f"}, "", 1, "-i decrypts, and -e encrypts"},
        {{"-a", "-i", "key.txt", "g.age"}, good, 1, "-a writes the armored form"},
        {{"-i", "badkeys.txt", "g.age"}, good, 1, "badkeys.txt: line 2: the key"},
        {{"-i", "none.txt", "g.age"}, good, 1, "none.txt: it holds no secret key"},
        {{"-i", "stranger.txt", "g.age"}, good, 2, "g.age: none of the given keys opens this file"},
        {{"g.age"}, good, 2, "g.age: the file was made for a public key: give its secret key"},
        {{"-i", "key.txt", "g.age"}, unknown, 2, "g.age: the file was made only for kinds of keys"},
        {{"-i", "key.txt", "g.age"}, zero, 3, "g.age: the file is damaged"},
        {{"-i", "key.txt", "g.age"}, extra, 3, "g.age: the file is damaged"},
        {{"-i", "key.txt", "g.age"}, odd, 3, "g.age: the file is damaged"},
        {{"-i", "key.txt", "g.age"}, long_body, 3, "g.age: the file is damaged"},
        {{"-i", "key.txt", "g.age"}, scrypt_too, 3, "g.age: the file is damaged"},
    };
    write("bad.txt", "# ok\n" + recipient + "\n" + flipped + "\n");
    write("badkeys.txt", read("key.txt").substr(read("key.txt").find("AGE-SECRET")) +
                             secret.substr(0, 73) + "X\n");
    write("none.txt", "# no key\n\n");
    write("f", "plain text of f");
    for (const Case &c : cases) {
        std::string line;
        for (const std::string &arg : c.args)
            line += arg + " ";
        SCOPED_TRACE(line + "(" + c.cause + ")");
        write("f.age", "older f.age");
        write("g", "older g");
        std::filesystem::remove(path("g.age"));
        if (!c.input.empty())
            write("g.age", c.input);
        const std::vector<std::string> before = names_in(dir);
        std::vector<std::string> args = {"-f"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = run_program(dir, args, "a passphrase\n");
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_NE(r.err.find(c.cause), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(secret.substr(16)), std::string::npos) << "a secret said";
        EXPECT_EQ(r.out.find("Enter the key"), std::string::npos) << r.out;
        EXPECT_EQ(names_in(dir), before);
        EXPECT_EQ(read("f.age"), "older f.age");
        EXPECT_EQ(read("g"), "older g");
        EXPECT_EQ(read("f"), "plain text of f");
    }
}

// A failing random source: no key is made and no file is sealed for a
// recipient, with no fallback; nothing is left.
TEST_F(PublicKeys, RandomSourceFails) {
    if (!runs_natively())
        GTEST_SKIP() << "the random source's shim is preloaded into a Linux process";
    write("f", "plain");
    const std::string recipient = "age1dzhv5ku5zn25ccqj6s3gkr35c0k36v4uzt3khn0mdsvsssgr7fdsqnlypu";
    const auto failing = [] {
        setenv("LD_PRELOAD", XALTEP_RANDOM_FAULTS, 1);
        setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
        setenv("XALTEP_FAIL_RANDOM", "every", 1);
    };
    for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
             {"--keygen", "-o", "key.txt"}, {"--keygen", "-o", "-"}, {"-r", recipient, "f"}}) {
        RunResult r = run_program(dir, args, "", failing);
        EXPECT_EQ(r.status, 3) << args[0];
        EXPECT_NE(r.out.find("Error in the system, not in the file.\n"), std::string::npos)
            << r.out;
        EXPECT_EQ(r.out.find("AGE-SECRET-KEY-1"), std::string::npos) << r.out;
        EXPECT_NE(r.err.find("the system's random source failed"), std::string::npos) << r.err;
        EXPECT_EQ(names_in(dir), std::vector<std::string>{"f"});
    }
}
