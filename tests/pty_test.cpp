// A person at a pseudo-terminal: the report shows before the key is asked,
// an output that would replace a file is asked about first, and each file
// done says so. The key is not echoed, and echo is on again afterwards, also
// when the prompt is interrupted. A key typed to encrypt is asked twice, three
// times at most when the two differ, and a file that cannot be used is said
// before any prompt.
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "e2e_support.h"
#include "launcher.h"

// Text as the terminal shows it: each line feed after a carriage return.
static std::string crlf(const std::string &text) {
    std::string out;
    for (char c : text)
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

// Standard output sent to a file, the terminal staying standard input.
static ChildSetup output_to(const std::string &file) {
    return [file] {
        int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
    };
}

class Terminal : public Folder {
  protected:
    void SetUp() override {
        Folder::SetUp();
        if (!runs_natively())
            GTEST_SKIP() << "a POSIX terminal test";
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    }
    void TearDown() override {
        if (master >= 0)
            close(master);
        if (slave >= 0)
            close(slave);
        Folder::TearDown();
    }

    // Starts the program on the terminal, in its own session, with args. The
    // terminal is the session's controlling one unless controlling is unset,
    // as after setsid: then /dev/tty cannot be opened.
    void start(const std::vector<std::string> &args, const ChildSetup &setup = nullptr) {
        std::vector<std::string> words{program_path()};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (auto &w : words)
            argv.push_back(&w[0]);
        argv.push_back(nullptr);
        child = fork();
        if (child == 0) {
            setsid();
            if (controlling)
                ioctl(slave, TIOCSCTTY, 0);
            dup2(slave, 0);
            dup2(slave, 1);
            dup2(slave, 2);
            close(master);
            close(slave);
            if (setup)
                setup();
            if (chdir(dir.c_str()) == 0)
                execv(argv[0], argv.data());
            _exit(127);
        }
    }

    // name: 1000 bytes of 'p' sealed with "right pass" at 2^work_factor by
    // the format's module.
    void seal_data(const std::string &name, int work_factor) {
        write(name + ".plain", std::string(1000, 'p'));
        const std::string seal =
            shell_quoted(XALTEP_AGE_TOOL) + " seal 'right pass' " + std::to_string(work_factor) +
            " < " + shell_quoted(path(name + ".plain")) + " > " + shell_quoted(path(name));
        ASSERT_EQ(std::system(seal.c_str()), 0);
        std::filesystem::remove(path(name + ".plain"));
    }

    // At a prompt: Enter alone three times, each said to be empty; the key
    // error follows.
    void type_three_empty_keys() {
        for (int i = 2; i <= 3; i++) {
            type("\r");
            ASSERT_NO_FATAL_FAILURE(wait_for_prompt("Enter the key: ", i));
        }
        type("\r");
        EXPECT_EQ(finish(), 2);
        EXPECT_EQ(occurrences("The key is empty."), 3) << shown;
    }

    // Starts the program and waits until it shows the prompt with echo off.
    void start_at_prompt(const std::vector<std::string> &args) {
        start(args);
        ASSERT_NO_FATAL_FAILURE(wait_for_prompt("Enter the key: "));
    }

    // Waits until prompt shows, the count-th time, with echo off.
    void wait_for_prompt(const std::string &prompt, int count = 1) {
        ASSERT_TRUE(wait_for(prompt, count)) << shown;
        for (int i = 0; i < 1000 && echo_on(); i++)
            usleep(10000);
        ASSERT_FALSE(echo_on()) << "echo is off while the key is typed";
    }

    // Types a key at the first prompt and, to encrypt, the same again at the second.
    void type_twice(const std::string &key) {
        type(key + "\r");
        ASSERT_NO_FATAL_FAILURE(wait_for_prompt("Enter the key again: "));
        type(key + "\r");
    }

    // Reads what the program shows until text appears, the count-th time, or
    // ten seconds pass.
    bool wait_for(const std::string &text, int count = 1) {
        for (int i = 0; i < 1000 && occurrences(text) < count; i++)
            drain(10);
        return occurrences(text) >= count;
    }

    int occurrences(const std::string &text) const {
        int count = 0;
        for (size_t at = shown.find(text); at != std::string::npos; at = shown.find(text, at + 1))
            count++;
        return count;
    }

    void drain(int timeout_ms) {
        struct pollfd p = {master, POLLIN, 0};
        while (poll(&p, 1, timeout_ms) > 0) {
            char buf[1024];
            ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0)
                break;
            shown.append(buf, n);
        }
    }

    // Waits for the child, collecting its output; exit status or 128 + signal.
    // A child still running after about 30 seconds, such as one left waiting
    // for a key, is killed.
    int finish() {
        int wstatus = 0;
        for (int i = 0; waitpid(child, &wstatus, WNOHANG) == 0; i++) {
            if (i == 3000)
                kill(child, SIGKILL);
            drain(10);
        }
        drain(50);
        return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    }

    bool echo_on() {
        struct termios t;
        return tcgetattr(slave, &t) == 0 && (t.c_lflag & ECHO);
    }

    void type(const std::string &keys) {
        ASSERT_EQ(::write(master, keys.data(), keys.size()), (ssize_t)keys.size());
    }

    int master = -1, slave = -1;
    pid_t child = -1;
    bool controlling = true;
    std::string shown;
};

TEST_F(Terminal, KeyIsHiddenAndSameAsArgument) {
    write("a.txt", "terminal plain text");
    ASSERT_TRUE(echo_on());
    ASSERT_NO_FATAL_FAILURE(start_at_prompt({"a.txt"}));
    ASSERT_NO_FATAL_FAILURE(type_twice("s3cr3t-key"));
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(shown.find("s3cr3t-key"), std::string::npos) << shown;
    EXPECT_EQ(shown, crlf(report("a.txt", "a.txt.kmr", false)) +
                         "Enter the key: \r\nEnter the key again: \r\nDone.\r\n");
    EXPECT_TRUE(echo_on());
    EXPECT_EQ(read("a.txt.kmr"), model_encrypt("terminal plain text", "s3cr3t-key"));
}

// Ctrl-C, a hangup or a termination at the prompt ends the program by that
// signal, with echo restored and no file created.
class Interrupted : public Terminal, public ::testing::WithParamInterface<int> {};

TEST_P(Interrupted, RestoresEcho) {
    write("a.txt", "plain");
    ASSERT_NO_FATAL_FAILURE(start_at_prompt({"a.txt"}));
    if (GetParam() == SIGINT)
        type("half a k\x03"); // Ctrl-C on the terminal
    else
        kill(child, GetParam());
    EXPECT_EQ(finish(), 128 + GetParam());
    EXPECT_TRUE(echo_on());
    EXPECT_FALSE(exists("a.txt.kmr"));
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto &info) { return std::to_string(info.param); });

// Ctrl-Z at the prompt: the handler gives the terminal back, lets the stop
// take effect and hides the key again once the process goes on, with the
// prompt shown again. (This child
// leads its own session, so the kernel discards the stop itself.) The
// continue comes after the handler has run: one sent at once would discard
// the pending stop before it is handled.
TEST_F(Terminal, SuspendKeepsThePromptHidden) {
    write("a.txt", "plain");
    ASSERT_NO_FATAL_FAILURE(start_at_prompt({"a.txt"}));
    type("q7");
    kill(child, SIGTSTP);
    usleep(200000);
    kill(child, SIGCONT);
    usleep(100000);
    EXPECT_FALSE(echo_on()) << "hidden again after the stop";
    EXPECT_TRUE(wait_for("Enter the key: ", 2)) << "the prompt shown again: " << shown;
    type("z9\r");
    ASSERT_NO_FATAL_FAILURE(wait_for_prompt("Enter the key again: "));
    type("q7z9\r");
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(shown.find("q7"), std::string::npos) << shown;
    EXPECT_TRUE(echo_on());
    EXPECT_EQ(read("a.txt.kmr"), model_encrypt("plain", "q7z9"));
}

// Ctrl-Z just as echo comes back at the end of the key's line (a preloaded
// shim raises the stop right after the restoring call): the stop finds the
// terminal restored, and echo stays on after the run, with no prompt shown
// again.
TEST_F(Terminal, StopAsEchoComesBackLeavesEchoOn) {
    write("a.txt.kmr", model_encrypt("plain", "k3y"));
    start({"a.txt.kmr"}, [] {
        setenv("LD_PRELOAD", XALTEP_TERMINAL_FAULTS, 1);
        setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
        setenv("XALTEP_STOP_AFTER_ECHO", "1", 1);
    });
    ASSERT_NO_FATAL_FAILURE(wait_for_prompt("Enter the key: "));
    type("k3y\r");
    EXPECT_EQ(finish(), 0);
    EXPECT_TRUE(echo_on());
    EXPECT_EQ(occurrences("Enter the key: "), 1) << shown;
    EXPECT_EQ(read("a.txt"), "plain");
}

// The second line differs from the first in its bytes or its length, three
// times, or is not there at all (Ctrl-D, which ends the tries at once): "Key
// error." and status 2, with nothing created.
class KeysDiffer : public Terminal, public ::testing::WithParamInterface<std::string> {};

TEST_P(KeysDiffer, KeyErrorAndNothingCreated) {
    write("a.txt", "plain");
    const int tries = GetParam() == "\x04" ? 1 : 3;
    start({"a.txt"});
    for (int i = 1; i <= tries; i++) {
        ASSERT_NO_FATAL_FAILURE(wait_for_prompt("Enter the key: ", i));
        type("secret\r");
        ASSERT_NO_FATAL_FAILURE(wait_for_prompt("Enter the key again: ", i));
        type(GetParam());
    }
    EXPECT_EQ(finish(), 2);
    EXPECT_EQ(occurrences("The keys differ."), tries) << shown;
    EXPECT_EQ(occurrences("Enter the key: "), tries) << shown;
    const std::string last = "Key error.\r\n";
    ASSERT_GE(shown.size(), last.size());
    EXPECT_EQ(shown.substr(shown.size() - last.size()), last) << shown;
    EXPECT_NE(shown.find("The keys differ."), std::string::npos) << shown;
    EXPECT_EQ(shown.find("secret"), std::string::npos) << shown;
    EXPECT_TRUE(echo_on());
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"a.txt"});
}

INSTANTIATE_TEST_SUITE_P(SecondLines, KeysDiffer,
                         ::testing::Values("secreT\r", "secret2\r", "secre\r", "\x04"),
                         [](const auto &info) {
                             const std::string &p = info.param;
                             return p == "\x04"        ? std::string("EndOfInput")
                                    : p == "secreT\r"  ? std::string("OtherByte")
                                    : p == "secret2\r" ? std::string("Longer")
                                                       : std::string("Shorter");
                         });

// Ctrl-D at the first prompt, when encrypting: a key error at once, with no
// second prompt and nothing created.
TEST_F(Terminal, EndOfInputIsAKeyErrorWithoutASecondPrompt) {
    write("a.txt", "plain");
    ASSERT_NO_FATAL_FAILURE(start_at_prompt({"a.txt"}));
    type("\x04");
    EXPECT_EQ(finish(), 2);
    EXPECT_EQ(shown,
              crlf(report("a.txt", "a.txt.kmr", false)) + "Enter the key: \r\n" + crlf(KEY_ERROR));
    EXPECT_TRUE(echo_on());
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"a.txt"});
}

// An empty line at the prompt is said and the key asked again; it counts as
// one of the three tries, so three of them are the key error.
TEST_F(Terminal, EmptyKeyIsSaidAndAskedAgain) {
    write("a.txt", "plain");
    write("b.txt", "plain");
    ASSERT_NO_FATAL_FAILURE(start_at_prompt({"a.txt"}));
    type("\r");
    ASSERT_NO_FATAL_FAILURE(wait_for_prompt("Enter the key: ", 2));
    ASSERT_NO_FATAL_FAILURE(type_twice("k3y"));
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(shown, crlf(report("a.txt", "a.txt.kmr", false)) +
                         "Enter the key: \r\nThe key is empty.\r\nEnter the key: \r\n"
                         "Enter the key again: \r\nDone.\r\n");
    EXPECT_EQ(read("a.txt.kmr"), model_encrypt("plain", "k3y"));

    shown.clear();
    ASSERT_NO_FATAL_FAILURE(start_at_prompt({"b.txt"}));
    ASSERT_NO_FATAL_FAILURE(type_three_empty_keys());
    EXPECT_EQ(shown.substr(shown.size() - crlf(KEY_ERROR).size()), crlf(KEY_ERROR)) << shown;
    EXPECT_FALSE(exists("b.txt.kmr"));
}

// Standard output redirected while the key is typed: the prompts and the
// question still talk to the person at the terminal, and the redirected
// output holds the report alone. An answer of no keeps the older output.
TEST_F(Terminal, RedirectedOutputKeepsThePromptsOnTheTerminal) {
    write("a.txt", "plain");
    write("a.txt.kmr", "older");
    write("b.txt", "second plain");
    start({"a.txt", "b.txt"}, output_to(path("log")));
    ASSERT_TRUE(wait_for("\"a.txt.kmr\" exists. Replace it? [y/N] ")) << shown;
    type("n\r");
    ASSERT_NO_FATAL_FAILURE(wait_for_prompt("Enter the key: "));
    ASSERT_NO_FATAL_FAILURE(type_twice("k"));
    EXPECT_EQ(finish(), 3);
    EXPECT_EQ(read("a.txt.kmr"), "older");
    EXPECT_EQ(read("b.txt.kmr"), model_encrypt("second plain", "k"));
    EXPECT_EQ(shown, "\"a.txt.kmr\" exists. Replace it? [y/N] n\r\n" +
                         crlf(cause_line("a.txt.kmr", "kept, as asked")) +
                         "Enter the key: \r\nEnter the key again: \r\n");
    EXPECT_EQ(read("log"), report("a.txt", "a.txt.kmr", false) + "Not replaced.\n" +
                               report("b.txt", "b.txt.kmr", false) +
                               report("b.txt", "b.txt.kmr", false));
}

// The person's lines, the question before the key, the prompts and the
// wrong-key question, are on the terminal whichever stream is sent away:
// standard output sent to a file takes none of them (it holds the report),
// nor does standard error sent to /dev/null.
class PersonsLines : public Terminal, public ::testing::WithParamInterface<int> {};

TEST_P(PersonsLines, StayOnTheTerminal) {
    const int sent_away = GetParam();
    const std::string png = "\x89PNG\r\n\x1a\n" + std::string(40, '\0');
    write("a.txt", "plain");
    write("a.txt.kmr", "older");
    write("p.png.kmr", model_encrypt(png, "right"));
    const std::string to = sent_away == 1 ? path("log") : "/dev/null";
    start({"a.txt", "p.png.kmr"}, [sent_away, to] {
        int fd = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, sent_away);
    });
    ASSERT_TRUE(wait_for("\"a.txt.kmr\" exists. Replace it? [y/N] ")) << shown;
    type("y\r");
    ASSERT_NO_FATAL_FAILURE(wait_for_prompt("Enter the key: "));
    ASSERT_NO_FATAL_FAILURE(type_twice("k"));
    ASSERT_TRUE(wait_for("\"p.png\" would not begin as a PNG file does: the key may be "
                         "wrong.\r\nWrite it anyway? [y/N] "))
        << shown;
    type("n\r");
    EXPECT_EQ(finish(), 2);
    EXPECT_EQ(read("a.txt.kmr"), model_encrypt("plain", "k"));
    EXPECT_FALSE(exists("p.png"));
    if (sent_away == 1) {
        EXPECT_EQ(read("log"), report("a.txt", "a.txt.kmr", false) +
                                   report("p.png.kmr", "p.png", true) +
                                   report("a.txt", "a.txt.kmr", false) +
                                   report("p.png.kmr", "p.png", true) + "Not written.\n");
    }
}

INSTANTIATE_TEST_SUITE_P(SentAway, PersonsLines, ::testing::Values(1, 2), [](const auto &info) {
    return info.param == 1 ? std::string("StandardOutput") : std::string("StandardError");
});

// A terminal that is not the session's, so that /dev/tty cannot be opened
// (the program started by setsid): with the bytes on standard output, the
// prompts go to standard error, the terminal here, never into the data.
TEST_F(Terminal, PromptsStayOutOfTheDataWithoutTheSessionsTerminal) {
    write("in.txt", "plain");
    const std::string out = path("out.kmr");
    controlling = false;
    start({"-e", "-o", "-", "in.txt"}, output_to(out));
    ASSERT_NO_FATAL_FAILURE(wait_for_prompt("Enter the key: "));
    ASSERT_NO_FATAL_FAILURE(type_twice("k"));
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(read("out.kmr"), model_encrypt("plain", "k"));
    EXPECT_TRUE(echo_on());
}

TEST_F(Terminal, DecryptingAsksOnce) {
    write("a.txt.kmr", model_encrypt("plain text", "k3y"));
    ASSERT_NO_FATAL_FAILURE(start_at_prompt({"a.txt.kmr"}));
    type("k3y\r");
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(shown, crlf(report("a.txt.kmr", "a.txt", true)) + "Enter the key: \r\nDone.\r\n");
    EXPECT_EQ(read("a.txt"), "plain text");
}

// Two lines that differ, then two that agree: the key of the second try.
TEST_F(Terminal, SecondTryAfterKeysDiffer) {
    write("a.txt", "plain");
    start({"a.txt"});
    ASSERT_NO_FATAL_FAILURE(wait_for_prompt("Enter the key: "));
    type("first\r");
    ASSERT_NO_FATAL_FAILURE(wait_for_prompt("Enter the key again: "));
    type("firsT\r");
    ASSERT_NO_FATAL_FAILURE(wait_for_prompt("Enter the key: ", 2));
    type("ok\r");
    ASSERT_NO_FATAL_FAILURE(wait_for_prompt("Enter the key again: ", 2));
    type("ok\r");
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(shown, crlf(report("a.txt", "a.txt.kmr", false)) +
                         "Enter the key: \r\nEnter the key again: \r\nThe keys differ.\r\n"
                         "Enter the key: \r\nEnter the key again: \r\nDone.\r\n");
    EXPECT_EQ(read("a.txt.kmr"), model_encrypt("plain", "ok"));
}

// An existing output is replaced only after a question, asked before the key:
// "y" or "yes" in any case goes on; anything else ("ye", "yep" and "yess"
// too), an empty line, a zero byte in the answer or Ctrl-D keeps the file
// byte for byte, asks for no key, and is a file error.
struct ReplaceCase {
    const char *name;
    std::string answer;
    bool replaces;
    friend void PrintTo(const ReplaceCase &c, std::ostream *os) { *os << c.name; }
};

class ReplaceQuestion : public Terminal, public ::testing::WithParamInterface<ReplaceCase> {};

TEST_P(ReplaceQuestion, AskedBeforeTheKey) {
    const ReplaceCase c = GetParam();
    write("notes.txt.kmr", model_encrypt("yesterday's notes", "k3y"));
    write("notes.txt", "today's edits");
    start({"notes.txt.kmr"});
    const std::string question = "\"notes.txt\" exists. Replace it? [y/N] ";
    ASSERT_TRUE(wait_for(question)) << shown;
    EXPECT_TRUE(echo_on()) << "the answer shows";
    type(c.answer);
    if (c.replaces) {
        ASSERT_NO_FATAL_FAILURE(wait_for_prompt("Enter the key: "));
        type("k3y\r");
    }
    EXPECT_EQ(finish(), c.replaces ? 0 : 3);
    const std::string before = crlf(report("notes.txt.kmr", "notes.txt", true)) + question;
    EXPECT_EQ(shown.substr(0, before.size()), before) << shown;
    EXPECT_EQ(read("notes.txt"), c.replaces ? "yesterday's notes" : "today's edits");
    if (!c.replaces) {
        EXPECT_NE(shown.find("Not replaced.\r\n" + crlf(cause_line("notes.txt", "kept, as asked"))),
                  std::string::npos)
            << shown;
        EXPECT_EQ(shown.find("Enter the key"), std::string::npos) << shown;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ReplaceQuestion,
    ::testing::Values(ReplaceCase{"Y", "y\r", true}, ReplaceCase{"YesInCapitals", "YES\r", true},
                      ReplaceCase{"No", "n\r", false}, ReplaceCase{"EmptyLine", "\r", false},
                      ReplaceCase{"Yess", "yess\r", false}, ReplaceCase{"Ye", "ye\r", false},
                      ReplaceCase{"Yep", "yep\r", false}, ReplaceCase{"EndOfInput", "\x04", false},
                      ReplaceCase{"YThenZeroByte", std::string("y\0\r", 3), false},
                      ReplaceCase{"ZeroByteThenY", std::string("\0y\r", 3), false},
                      ReplaceCase{"YThenEndOfInput", "y\x04\x04", false}),
    [](const auto &info) { return std::string(info.param.name); });

// Several files at the terminal: every report and question first, one key
// typed twice (one of them is encrypted), then each file as a run of its
// own. A file kept is skipped; the others are done.
TEST_F(Terminal, SeveralFilesTakeOneKey) {
    write("a.txt", "first plain");
    write("b.txt.kmr", model_encrypt("second plain", "k"));
    write("c.txt", "third plain");
    write("c.txt.kmr", "kept");
    start({"a.txt", "b.txt.kmr", "c.txt"});
    ASSERT_TRUE(wait_for("\"c.txt.kmr\" exists. Replace it? [y/N] ")) << shown;
    type("n\r");
    ASSERT_NO_FATAL_FAILURE(wait_for_prompt("Enter the key: "));
    ASSERT_NO_FATAL_FAILURE(type_twice("k"));
    EXPECT_EQ(finish(), 3);
    EXPECT_EQ(occurrences("Enter the key: "), 1) << shown;
    EXPECT_EQ(occurrences("Done."), 2) << shown;
    EXPECT_EQ(read("a.txt.kmr"), model_encrypt("first plain", "k"));
    EXPECT_EQ(read("b.txt"), "second plain");
    EXPECT_EQ(read("c.txt.kmr"), "kept");
    EXPECT_LT(shown.find("Replace it?"), shown.find("Enter the key: "));
}

// An output that cannot be written fails before the key is asked, with its
// true cause: a folder the user may not write, the user's own read-only
// output (which only an open for writing finds out), a symbolic link that
// leads nowhere.
enum class Unwritable { Folder, OwnReadOnlyOutput, DanglingLink };

struct UnwritableCase {
    const char *name;
    Unwritable kind;
    const char *cause;
    friend void PrintTo(const UnwritableCase &c, std::ostream *os) { *os << c.name; }
};

class UnwritableOutput : public Terminal, public ::testing::WithParamInterface<UnwritableCase> {};

TEST_P(UnwritableOutput, FailsBeforeAnyPrompt) {
    const UnwritableCase c = GetParam();
    const bool as_nobody = c.kind != Unwritable::DanglingLink;
    if (as_nobody && geteuid() != 0)
        GTEST_SKIP() << "runs the program as nobody";
    write("a.txt", "plain");
    chmod(path("a.txt").c_str(), 0644);
    std::vector<std::string> names = {"a.txt"};
    if (c.kind == Unwritable::OwnReadOnlyOutput) {
        write("a.txt.kmr", "older");
        ASSERT_EQ(chown(path("a.txt.kmr").c_str(), 65534, 65534), 0);
        ASSERT_EQ(chmod(path("a.txt.kmr").c_str(), 0444), 0);
        names.push_back("a.txt.kmr");
    } else if (c.kind == Unwritable::DanglingLink) {
        std::filesystem::create_symlink(path("nowhere/target"), path("a.txt.kmr"));
        names.push_back("a.txt.kmr");
    }
    chmod(dir.c_str(), c.kind == Unwritable::Folder ? 0755 : 0777);
    ProgramForEveryone program;
    ASSERT_TRUE(program.ready());
    start({"a.txt"}, as_nobody ? as_user(65534, 65534) : ChildSetup());
    EXPECT_EQ(finish(), 3);
    EXPECT_EQ(shown, crlf(WRITE_ERROR + cause_line("a.txt.kmr", c.cause)));
    EXPECT_EQ(names_in(dir), names);
    if (c.kind == Unwritable::OwnReadOnlyOutput) {
        EXPECT_EQ(read("a.txt.kmr"), "older");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, UnwritableOutput,
    ::testing::Values(
        UnwritableCase{"Folder", Unwritable::Folder, "Permission denied"},
        UnwritableCase{"OwnReadOnlyOutput", Unwritable::OwnReadOnlyOutput, "Permission denied"},
        UnwritableCase{"DanglingLink", Unwritable::DanglingLink, "No such file or directory"}),
    [](const auto &info) { return std::string(info.param.name); });

// At a terminal the input is opened first: nothing is asked for a file that
// cannot be read.
TEST_F(Terminal, MissingFileFailsBeforeAnyPrompt) {
    start({"missing.txt"});
    EXPECT_EQ(finish(), 3);
    EXPECT_EQ(shown,
              crlf(READ_ERROR + cause_line("missing.txt", system_cause("No such file or directory",
                                                                       FILE_NOT_FOUND))));
    EXPECT_TRUE(names_in(dir).empty());
}

// An output name that leads to the input itself, a hard link or a symbolic
// link to it, is a write error said before any question or prompt: nothing
// is asked of a run that cannot write, and the input stays whole.
class OutputIsTheInput : public Terminal, public ::testing::WithParamInterface<bool> {};

TEST_P(OutputIsTheInput, FailsBeforeTheQuestion) {
    write("a.txt", "plain");
    if (GetParam())
        std::filesystem::create_symlink("a.txt", path("a.txt.kmr"));
    else
        std::filesystem::create_hard_link(path("a.txt"), path("a.txt.kmr"));
    start({"a.txt"});
    EXPECT_EQ(finish(), 3);
    EXPECT_EQ(shown, crlf(WRITE_ERROR + cause_line("a.txt.kmr", "the output is the input file")));
    EXPECT_EQ(read("a.txt"), "plain");
    EXPECT_TRUE(exists("a.txt.kmr"));
}

INSTANTIATE_TEST_SUITE_P(Links, OutputIsTheInput, ::testing::Bool(), [](const auto &info) {
    return info.param ? std::string("SymbolicLink") : std::string("HardLink");
});

// Ctrl-C at the second prompt: echo restored, no file created.
TEST_F(Terminal, InterruptAtTheSecondPrompt) {
    write("a.txt", "plain");
    ASSERT_NO_FATAL_FAILURE(start_at_prompt({"a.txt"}));
    type("secret\r");
    ASSERT_NO_FATAL_FAILURE(wait_for_prompt("Enter the key again: "));
    type("sec\x03");
    EXPECT_EQ(finish(), 128 + SIGINT);
    EXPECT_TRUE(echo_on());
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"a.txt"});
}

// Another program makes the output while the key is typed, or swaps in a
// file other than the one the question was about: that file is kept byte for
// byte, the run fails with a write error, and nothing of the run's is left.
// One that removes the output is said so.
TEST_F(Terminal, OutputMadeOrSwappedWhileTheKeyIsTypedIsKept) {
    const std::string cause = cause_line(
        "a.txt.kmr", "another program put a file under the output's name meanwhile: kept");
    write("a.txt", "plain");
    ASSERT_NO_FATAL_FAILURE(start_at_prompt({"a.txt"}));
    write("a.txt.kmr", "made meanwhile");
    ASSERT_NO_FATAL_FAILURE(type_twice("k"));
    EXPECT_EQ(finish(), 3);
    EXPECT_EQ(read("a.txt.kmr"), "made meanwhile");
    EXPECT_NE(shown.find(crlf(WRITE_ERROR + cause)), std::string::npos) << shown;
    EXPECT_EQ(names_in(dir), std::vector<std::string>({"a.txt", "a.txt.kmr"}));

    shown.clear();
    start({"a.txt"});
    ASSERT_TRUE(wait_for("\"a.txt.kmr\" exists. Replace it? [y/N] ")) << shown;
    type("y\r");
    ASSERT_NO_FATAL_FAILURE(wait_for_prompt("Enter the key: "));
    write("swapped", "swapped in");
    ASSERT_EQ(rename(path("swapped").c_str(), path("a.txt.kmr").c_str()), 0);
    ASSERT_NO_FATAL_FAILURE(type_twice("k"));
    EXPECT_EQ(finish(), 3);
    EXPECT_EQ(read("a.txt.kmr"), "swapped in");
    EXPECT_NE(shown.find(crlf(WRITE_ERROR + cause)), std::string::npos) << shown;
    EXPECT_EQ(names_in(dir), std::vector<std::string>({"a.txt", "a.txt.kmr"}));

    shown.clear();
    start({"a.txt"});
    ASSERT_TRUE(wait_for("\"a.txt.kmr\" exists. Replace it? [y/N] ")) << shown;
    type("y\r");
    ASSERT_NO_FATAL_FAILURE(wait_for_prompt("Enter the key: "));
    std::filesystem::remove(path("a.txt.kmr"));
    ASSERT_NO_FATAL_FAILURE(type_twice("k"));
    EXPECT_EQ(finish(), 3);
    EXPECT_NE(shown.find(crlf(WRITE_ERROR + cause_line("a.txt.kmr", "another program removed "
                                                                    "the output meanwhile"))),
              std::string::npos)
        << shown;
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"a.txt"});
}

// A person who typed a key that decrypts a PDF into bytes no PDF begins with
// is asked before anything is written: no keeps an older file byte for byte
// and leaves nothing, as a key error of that file's; yes writes it. The right
// key asks nothing.
TEST_F(Terminal, WrongKeyIsAskedAboutBeforeWriting) {
    const std::string pdf = "%PDF-1.4\n1 0 obj\n<< >>\nendobj\n";
    const std::string question = "\"a.pdf\" would not begin as a PDF file does: the key may be "
                                 "wrong.\r\nWrite it anyway? [y/N] ";
    write("a.pdf.kmr", model_encrypt(pdf, "right"));
    write("a.pdf", "older");
    start({"a.pdf.kmr"});
    ASSERT_TRUE(wait_for("Replace it? [y/N] ")) << shown;
    type("y\r");
    ASSERT_NO_FATAL_FAILURE(wait_for_prompt("Enter the key: "));
    type("wrong\r");
    ASSERT_TRUE(wait_for(question)) << shown;
    type("n\r");
    EXPECT_EQ(finish(), 2);
    EXPECT_NE(shown.find("Not written.\r\n" + crlf(cause_line("a.pdf", "not written, as asked"))),
              std::string::npos)
        << shown;
    EXPECT_EQ(read("a.pdf"), "older");
    EXPECT_EQ(names_in(dir), std::vector<std::string>({"a.pdf", "a.pdf.kmr"}));

    shown.clear();
    std::filesystem::remove(path("a.pdf"));
    ASSERT_NO_FATAL_FAILURE(start_at_prompt({"a.pdf.kmr"}));
    type("wrong\r");
    ASSERT_TRUE(wait_for(question)) << shown;
    type("y\r");
    EXPECT_EQ(finish(), 0);
    EXPECT_NE(read("a.pdf"), pdf);
    EXPECT_EQ(read("a.pdf").size(), pdf.size());

    shown.clear();
    std::filesystem::remove(path("a.pdf"));
    ASSERT_NO_FATAL_FAILURE(start_at_prompt({"a.pdf.kmr"}));
    type("right\r");
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(shown.find("Write it anyway?"), std::string::npos) << shown;
    EXPECT_EQ(read("a.pdf"), pdf);
}

// Where no temporary can be made anywhere (no unnamed files, and a file
// system that refuses hidden names), the older output is written in place:
// "no" to the wrong-key question leaves it byte for byte, the same file; yes
// writes the decrypted bytes into it.
TEST_F(Terminal, WrongKeyKeptBackLeavesAnOutputWrittenInPlace) {
    const std::string pdf = "%PDF-1.4\n1 0 obj\n<< >>\nendobj\n";
    const std::string older = "an older output, longer than the new one: " + std::string(500, 'o');
    write("a.pdf.kmr", model_encrypt(pdf, "right"));
    for (const char *answer : {"n\r", "y\r"}) {
        write("a.pdf", older);
        struct stat before;
        ASSERT_EQ(stat(path("a.pdf").c_str(), &before), 0);
        shown.clear();
        start({"a.pdf.kmr"}, [] {
            setenv("LD_PRELOAD", XALTEP_NO_UNNAMED_FILES, 1);
            setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
            setenv("XALTEP_NO_HIDDEN_NAMES", "1", 1);
        });
        ASSERT_TRUE(wait_for("Replace it? [y/N] ")) << shown;
        type("y\r");
        ASSERT_NO_FATAL_FAILURE(wait_for_prompt("Enter the key: "));
        type("wrong\r");
        ASSERT_TRUE(wait_for("Write it anyway? [y/N] ")) << shown;
        type(answer);
        struct stat after;
        if (answer[0] == 'n') {
            EXPECT_EQ(finish(), 2);
            EXPECT_NE(shown.find("Not written."), std::string::npos) << shown;
            EXPECT_EQ(read("a.pdf"), older) << "the older output byte for byte";
        } else {
            EXPECT_EQ(finish(), 0);
            EXPECT_EQ(read("a.pdf"), model_decrypt(model_encrypt(pdf, "right"), "wrong"));
        }
        ASSERT_EQ(stat(path("a.pdf").c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "written in place";
        EXPECT_EQ(names_in(dir), std::vector<std::string>({"a.pdf", "a.pdf.kmr"}));
    }
}

// Two files, one of them encrypted with another key: the right one is
// written, the other is not, and the run's status is the key error.
TEST_F(Terminal, WrongKeyForOneOfTwoFiles) {
    write("a.txt.kmr", model_encrypt("first notes\n", "k3y"));
    write("b.txt.kmr", model_encrypt("second notes\n", "other"));
    start({"a.txt.kmr", "b.txt.kmr"});
    ASSERT_NO_FATAL_FAILURE(wait_for_prompt("Enter the key: "));
    type("k3y\r");
    ASSERT_TRUE(wait_for("\"b.txt\" would not begin as a text file does")) << shown;
    type("\r");
    EXPECT_EQ(finish(), 2);
    EXPECT_EQ(read("a.txt"), "first notes\n");
    EXPECT_FALSE(exists("b.txt"));
    EXPECT_EQ(names_in(dir), std::vector<std::string>({"a.txt", "a.txt.kmr", "b.txt.kmr"}));
}

// Several files at the terminal, none kept: each output holds its own input's
// bytes, and each file's report shows before the key and again at its turn.
TEST_F(Terminal, SeveralFilesEachTheirOwnBytes) {
    write("a.txt", "first plain");
    write("b.txt", "second plain");
    start({"a.txt", "b.txt"});
    ASSERT_NO_FATAL_FAILURE(wait_for_prompt("Enter the key: "));
    ASSERT_NO_FATAL_FAILURE(type_twice("k"));
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(read("a.txt.kmr"), model_encrypt("first plain", "k"));
    EXPECT_EQ(read("b.txt.kmr"), model_encrypt("second plain", "k"));
    EXPECT_EQ(occurrences("Input  file : \"a.txt\""), 2) << shown;
    EXPECT_EQ(occurrences("Input  file : \"b.txt\""), 2) << shown;
}

// Only an existing plain file, or a link to one, is asked about: a device
// as the output is written without a question.
TEST_F(Terminal, NoQuestionForADevice) {
    write("a.txt", "plain");
    std::filesystem::create_symlink("/dev/null", path("a.txt.kmr"));
    ASSERT_NO_FATAL_FAILURE(start_at_prompt({"a.txt"}));
    ASSERT_NO_FATAL_FAILURE(type_twice("k"));
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(shown.find("Replace it?"), std::string::npos) << shown;
}

// The end of input at the prompt after a file was kept at the question: the
// key error, with the run's highest status, the kept file's 3.
TEST_F(Terminal, KeyErrorAfterAFileKeptGivesTheHighestStatus) {
    write("a.txt", "plain");
    write("a.txt.kmr", "kept");
    write("b.txt", "plain");
    start({"a.txt", "b.txt"});
    ASSERT_TRUE(wait_for("Replace it? [y/N] ")) << shown;
    type("n\r");
    ASSERT_NO_FATAL_FAILURE(wait_for_prompt("Enter the key: "));
    type("\x04");
    EXPECT_EQ(finish(), 3);
    EXPECT_NE(shown.find(crlf(KEY_ERROR)), std::string::npos) << shown;
    EXPECT_EQ(read("a.txt.kmr"), "kept");
    EXPECT_FALSE(exists("b.txt.kmr"));
}

// A FIFO as the only input is opened once, before the key: its writer may
// be gone by the time the key is typed, and its data still is the input.
TEST_F(Terminal, FifoInputOpenedOnce) {
    ASSERT_EQ(mkfifo(path("a.txt").c_str(), 0600), 0);
    start({"a.txt"});
    int writer = -1;
    for (int i = 0; i < 1000 && writer == -1; i++) {
        writer = open(path("a.txt").c_str(), O_WRONLY | O_NONBLOCK);
        if (writer == -1)
            usleep(10000);
    }
    ASSERT_NE(writer, -1) << "the program never opened its input";
    ASSERT_NO_FATAL_FAILURE(wait_for_prompt("Enter the key: "));
    ASSERT_EQ(::write(writer, "fifo bytes", 10), 10);
    close(writer);
    ASSERT_NO_FATAL_FAILURE(type_twice("k"));
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(read("a.txt.kmr"), model_encrypt("fifo bytes", "k"));
}

// A typed key with the output redirected: a missing input is said before
// any prompt.
TEST_F(Terminal, MissingFileSaidBeforeThePromptWithOutputRedirected) {
    start({"missing.txt"}, output_to(path("log")));
    EXPECT_EQ(finish(), 3);
    EXPECT_EQ(shown.find("Enter the key"), std::string::npos) << shown;
    EXPECT_EQ(read("log"), READ_ERROR);
}

// Options at the terminal: -f replaces without the question, -n keeps the
// file without it, and standard output that is the terminal takes no bytes.
TEST_F(Terminal, OptionsAnswerTheQuestion) {
    write("a.txt", "plain");
    write("a.txt.kmr", "older");
    ASSERT_NO_FATAL_FAILURE(start_at_prompt({"-f", "a.txt"}));
    ASSERT_NO_FATAL_FAILURE(type_twice("k"));
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(shown.find("Replace it?"), std::string::npos) << shown;
    EXPECT_EQ(read("a.txt.kmr"), model_encrypt("plain", "k"));

    shown.clear();
    start({"-n", "a.txt"});
    EXPECT_EQ(finish(), 3);
    EXPECT_EQ(shown.find("Replace it?"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Enter the key"), std::string::npos) << shown;
    EXPECT_EQ(read("a.txt.kmr"), model_encrypt("plain", "k"));

    shown.clear();
    start({"-o", "-", "a.txt", "k"});
    EXPECT_EQ(finish(), 1);
    EXPECT_NE(shown.find("the output would go to the terminal"), std::string::npos) << shown;
}

// -n at the terminal keeps every existing output, as it does with a given
// key: a FIFO (which nothing reads) and a link to a device, not only a plain
// file. Nothing is asked, and the key is not asked for.
class NoClobberAtTheTerminal : public Terminal, public ::testing::WithParamInterface<bool> {};

TEST_P(NoClobberAtTheTerminal, KeepsTheOutputAsAGivenKeyDoes) {
    const bool fifo = GetParam();
    write("a.txt", "plain");
    if (fifo) {
        ASSERT_EQ(mkfifo(path("a.txt.kmr").c_str(), 0600), 0);
    } else {
        std::filesystem::create_symlink("/dev/null", path("a.txt.kmr"));
    }
    RunResult given = run_program(dir, {"-n", "a.txt", "k"});
    EXPECT_EQ(given.status, 3);
    EXPECT_EQ(given.out, "Not replaced.\n");

    start({"-n", "a.txt"});
    const bool kept = wait_for("Not replaced.");
    if (!kept)
        kill(child, SIGKILL); // left waiting for a key, or for the FIFO's reader
    EXPECT_EQ(finish(), 3) << shown;
    EXPECT_TRUE(kept) << shown;
    EXPECT_EQ(shown.find("Enter the key"), std::string::npos) << shown;
    EXPECT_NE(shown.find(crlf(cause_line("a.txt.kmr", "kept, as asked"))), std::string::npos)
        << shown;
    EXPECT_EQ(names_in(dir), std::vector<std::string>({"a.txt", "a.txt.kmr"}));
}

INSTANTIATE_TEST_SUITE_P(Outputs, NoClobberAtTheTerminal, ::testing::Bool(), [](const auto &info) {
    return info.param ? std::string("Fifo") : std::string("DeviceLink");
});

// -q at a terminal: with the key given nothing is shown, not even "Done.";
// with the key typed, only the prompts.
TEST_F(Terminal, QuietShowsNothingButThePrompts) {
    write("a.txt", "plain");
    write("b.txt", "plain");
    start({"-q", "a.txt", "k"});
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(shown, "");
    EXPECT_EQ(read("a.txt.kmr"), model_encrypt("plain", "k"));

    ASSERT_NO_FATAL_FAILURE(start_at_prompt({"-q", "b.txt"}));
    ASSERT_NO_FATAL_FAILURE(type_twice("k"));
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(shown, "Enter the key: \r\nEnter the key again: \r\n");
    EXPECT_EQ(read("b.txt.kmr"), model_encrypt("plain", "k"));
}

// Standard input as the input: the key is typed at the terminal, never read
// from the data.
TEST_F(Terminal, StandardInputTakesTheKeyFromTheTerminal) {
    write("data", "piped plain");
    const std::string data = path("data"), out = path("out");
    start({"-e", "-"}, [data, out] {
        int in = open(data.c_str(), O_RDONLY);
        int to = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(to, 1);
    });
    ASSERT_NO_FATAL_FAILURE(wait_for_prompt("Enter the key: "));
    ASSERT_NO_FATAL_FAILURE(type_twice("k"));
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(read("out"), model_encrypt("piped plain", "k"));
    EXPECT_NE(shown.find(crlf(report("-", "-", false))), std::string::npos) << shown;
}

// A passphrase that does not open a strong file is said at the terminal and
// asked again; a third wrong one is the key error, with nothing left.
TEST_F(Terminal, StrongFileWrongPassphraseAskedAgain) {
    ASSERT_NO_FATAL_FAILURE(seal_data("data.age", 10));
    for (int wrong : {1, 3}) {
        shown.clear();
        start({"data.age"});
        for (int i = 0; i < wrong; i++) {
            ASSERT_NO_FATAL_FAILURE(wait_for_prompt("Enter the key: ", i + 1));
            type("wrong pass\r");
        }
        if (wrong < 3) {
            ASSERT_TRUE(wait_for("The key does not open this file.\r\nEnter the key: ")) << shown;
            type("right pass\r");
        }
        const int status = finish();
        if (wrong < 3) {
            EXPECT_EQ(status, 0) << shown;
            EXPECT_EQ(read("data"), std::string(1000, 'p'));
            std::filesystem::remove(path("data"));
        } else {
            EXPECT_EQ(status, 2) << shown;
            EXPECT_NE(shown.find("Key error.\r\n" + program_name() +
                                 ": data.age: the key does not open this file"),
                      std::string::npos)
                << shown;
            EXPECT_EQ(names_in(dir), std::vector<std::string>{"data.age"});
        }
    }
}

// A header that is damaged or of another version is said before any
// passphrase is asked, as the age program does; a file made for a public key
// asks for none, and with no secret key the cause says where one goes.
TEST_F(Terminal, StrongHeaderJudgedBeforeThePrompt) {
    ASSERT_NO_FATAL_FAILURE(seal_data("good.age", 10));
    const std::string good = read("good.age");
    const size_t stanza = good.find('\n') + 1, mac = good.find("---");
    struct Case {
        std::string file;
        int status;
        std::string cause;
    };
    const std::vector<Case> cases = {
        {good.substr(0, mac) + "--- x" + good.substr(mac + 3), 3,
         "the file is damaged or is not an age file"},
        {"age-encryption.org/v2" + good.substr(21), 3,
         "the file is of another version of the age format, which this program cannot read"},
        {good.substr(0, stanza) + "-> X25519 " + std::string(43, 'A') +
             good.substr(good.find('\n', stanza)),
         2, "the file was made for a public key: give its secret key with -i, or put it in "},
    };
    for (const Case &c : cases) {
        shown.clear();
        write("data.age", c.file);
        start({"data.age"});
        EXPECT_EQ(finish(), c.status) << shown;
        EXPECT_EQ(shown.find("Enter the key"), std::string::npos) << shown;
        EXPECT_NE(shown.find(program_name() + ": data.age: " + c.cause), std::string::npos)
            << shown;
        EXPECT_EQ(names_in(dir), (std::vector<std::string>{"data.age", "good.age"}));
    }
}

// Three empty passphrases typed for a strong file: each said at the
// terminal, then the key error says why on standard error.
TEST_F(Terminal, EmptyPassphraseTypedSaysWhy) {
    write("a.txt", "plain");
    ASSERT_NO_FATAL_FAILURE(start_at_prompt({"-s", "a.txt"}));
    ASSERT_NO_FATAL_FAILURE(type_three_empty_keys());
    EXPECT_NE(shown.find(crlf(KEY_ERROR) + program_name() + ": the key is empty\r\n"),
              std::string::npos)
        << shown;
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"a.txt"});
}

// What a person types while a passphrase is judged (a derivation at 2^16,
// long enough to type into) never shows, and is not taken as the next try:
// echo stays off from the first prompt until the last try is judged, and
// what was typed ahead is discarded. Text typed during the last judgement,
// whatever it decides, is left neither on the screen nor in the terminal's
// input for the next program to read.
struct TypedAheadCase {
    const char *label;
    std::vector<std::string> tries; // typed at each prompt in turn
    int status;
    friend void PrintTo(const TypedAheadCase &c, std::ostream *os) { *os << c.label; }
};

class TypedAhead : public Terminal, public ::testing::WithParamInterface<TypedAheadCase> {};

TEST_P(TypedAhead, NeverShownNorTaken) {
    const TypedAheadCase c = GetParam();
    ASSERT_NO_FATAL_FAILURE(seal_data("data.age", 16));
    start({"data.age"});
    for (size_t i = 0; i < c.tries.size(); i++) {
        ASSERT_NO_FATAL_FAILURE(wait_for_prompt("Enter the key: ", static_cast<int>(i) + 1));
        type(c.tries[i] + "\r");
        // the line is read once the program ends it on the screen
        ASSERT_TRUE(wait_for("Enter the key: \r\n", static_cast<int>(i) + 1)) << shown;
        type("typed ahead " + std::to_string(i) + "\r");
    }
    EXPECT_EQ(finish(), c.status) << shown;
    EXPECT_EQ(shown.find("typed ahead"), std::string::npos) << shown;
    EXPECT_EQ(occurrences("Enter the key: "), static_cast<int>(c.tries.size())) << shown;
    EXPECT_TRUE(echo_on()) << "echo is on again after the run";
    struct pollfd p = {slave, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 0) << "a line was left for the next program to read";
    if (c.status == 0)
        EXPECT_EQ(read("data"), std::string(1000, 'p'));
    else
        EXPECT_EQ(names_in(dir), std::vector<std::string>{"data.age"});
}

INSTANTIATE_TEST_SUITE_P(
    Tries, TypedAhead,
    ::testing::Values(TypedAheadCase{"RightAtOnce", {"right pass"}, 0},
                      TypedAheadCase{"WrongThenRight", {"wrong pass", "right pass"}, 0},
                      TypedAheadCase{"ThreeWrong", {"wrong 1", "wrong 2", "wrong 3"}, 2}),
    [](const auto &info) { return std::string(info.param.label); });

// A signal while a typed passphrase is judged (at 2^18, a second or more),
// echo kept off: the run's interrupts (SIGINT; SIGTERM and SIGHUP take the
// same way) and the prompt's own (SIGQUIT) end the process by that signal
// with echo on again
// and nothing written; a stop (SIGTSTP, which the kernel discards for this
// child, leader of its own session) gives the terminal back and hides it
// again, with no prompt shown until the next try is asked.
class SignalWhileJudged : public Terminal, public ::testing::WithParamInterface<int> {};

TEST_P(SignalWhileJudged, LeavesTheTerminalRestored) {
    const int signo = GetParam();
    ASSERT_NO_FATAL_FAILURE(seal_data("data.age", 18));
    ASSERT_NO_FATAL_FAILURE(start_at_prompt({"data.age"}));
    type("wrong pass\r");
    ASSERT_TRUE(wait_for("Enter the key: \r\n")) << shown;
    ASSERT_FALSE(echo_on()) << "echo stays off while the key is judged";
    kill(child, signo);
    if (signo == SIGTSTP) {
        usleep(200000);
        kill(child, SIGCONT);
        usleep(100000);
        EXPECT_FALSE(echo_on()) << "hidden again after the stop";
        ASSERT_TRUE(wait_for("The key does not open this file.\r\nEnter the key: ")) << shown;
        type("right pass\r");
        EXPECT_EQ(finish(), 0) << shown;
        EXPECT_EQ(occurrences("Enter the key: "), 2) << shown;
        EXPECT_EQ(read("data"), std::string(1000, 'p'));
    } else {
        EXPECT_EQ(finish(), 128 + signo) << shown;
        EXPECT_EQ(names_in(dir), std::vector<std::string>{"data.age"});
    }
    EXPECT_TRUE(echo_on());
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalWhileJudged, ::testing::Values(SIGINT, SIGQUIT, SIGTSTP),
                         [](const auto &info) { return std::to_string(info.param); });

// A person at the terminal: encrypting for a recipient asks only whether to
// replace the older output, never for a key; a run of a file made for a
// public key and one made for a passphrase asks for the passphrase once.
TEST_F(Terminal, PublicKeysAskOnlyForAPassphrase) {
    const std::string tool = shell_quoted(XALTEP_AGE_TOOL);
    ASSERT_EQ(std::system((tool + " keygen > " + shell_quoted(path("key.txt"))).c_str()), 0);
    const std::string recipient_file = path("recipient");
    ASSERT_EQ(std::system((tool + " recipient " + shell_quoted(path("key.txt")) + " > " +
                           shell_quoted(recipient_file))
                              .c_str()),
              0);
    std::string recipient = read("recipient");
    recipient = recipient.substr(0, recipient.find('\n'));
    write("a.txt", "plain a");
    write("a.txt.age", "older");
    start({"-r", recipient, "a.txt"});
    ASSERT_TRUE(wait_for("\"a.txt.age\" exists. Replace it? [y/N] ")) << shown;
    type("y\r");
    EXPECT_EQ(finish(), 0) << shown;
    EXPECT_EQ(shown.find("Enter the key"), std::string::npos) << shown;
    std::filesystem::remove(path("a.txt"));

    write("b.plain", "plain b");
    ASSERT_EQ(std::system((tool + " seal pw 10 < " + shell_quoted(path("b.plain")) + " > " +
                           shell_quoted(path("b.txt.age")))
                              .c_str()),
              0);
    shown.clear();
    start({"-i", "key.txt", "a.txt.age", "b.txt.age"});
    ASSERT_NO_FATAL_FAILURE(wait_for_prompt("Enter the key: "));
    type("pw\r");
    EXPECT_EQ(finish(), 0) << shown;
    EXPECT_EQ(occurrences("Enter the key"), 1) << shown;
    EXPECT_EQ(read("a.txt"), "plain a");
    EXPECT_EQ(read("b.txt"), "plain b");
}
