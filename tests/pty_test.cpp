// The hidden prompt on a pseudo-terminal: the key is not echoed, and echo is
// on again afterwards, also when the prompt is interrupted. A key typed to
// encrypt is asked twice, and a file that cannot be read is said before any
// prompt.
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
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

    // Starts the program on the terminal, in its own session, with args.
    void start(const std::vector<std::string> &args) {
        std::vector<std::string> words{program_path()};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (auto &w : words)
            argv.push_back(&w[0]);
        argv.push_back(nullptr);
        child = fork();
        if (child == 0) {
            setsid();
            ioctl(slave, TIOCSCTTY, 0);
            dup2(slave, 0);
            dup2(slave, 1);
            dup2(slave, 2);
            close(master);
            close(slave);
            if (chdir(dir.c_str()) == 0)
                execv(argv[0], argv.data());
            _exit(127);
        }
    }

    // Starts the program and waits until it shows the prompt with echo off.
    void start_at_prompt(const std::vector<std::string> &args) {
        start(args);
        ASSERT_NO_FATAL_FAILURE(wait_for_prompt("Enter the key: "));
    }

    // Waits until prompt shows with echo off.
    void wait_for_prompt(const std::string &prompt) {
        ASSERT_TRUE(wait_for(prompt)) << shown;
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

    // Reads what the program shows until text appears or ten seconds pass.
    bool wait_for(const std::string &text) {
        for (int i = 0; i < 1000 && shown.find(text) == std::string::npos; i++)
            drain(10);
        return shown.find(text) != std::string::npos;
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
    int finish() {
        int wstatus = 0;
        while (waitpid(child, &wstatus, WNOHANG) == 0)
            drain(10);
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
    std::string shown;
};

TEST_F(Terminal, KeyIsHiddenAndSameAsArgument) {
    write("a.txt", "terminal plain text");
    ASSERT_TRUE(echo_on());
    ASSERT_NO_FATAL_FAILURE(start_at_prompt({"a.txt"}));
    ASSERT_NO_FATAL_FAILURE(type_twice("s3cr3t-key"));
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(shown.find("s3cr3t-key"), std::string::npos) << shown;
    EXPECT_EQ(shown, "Enter the key: \r\nEnter the key again: \r\n" +
                         crlf(report("a.txt", "a.txt.kmr", false)));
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
// take effect and hides the key again once the process goes on. (This child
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
    type("z9\r");
    ASSERT_NO_FATAL_FAILURE(wait_for_prompt("Enter the key again: "));
    type("q7z9\r");
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(shown.find("q7"), std::string::npos) << shown;
    EXPECT_TRUE(echo_on());
    EXPECT_EQ(read("a.txt.kmr"), model_encrypt("plain", "q7z9"));
}

// The second line differs from the first in its bytes, its length, or is not
// there at all (Ctrl-D): "Key error." and status 2, with nothing created.
class KeysDiffer : public Terminal, public ::testing::WithParamInterface<std::string> {};

TEST_P(KeysDiffer, KeyErrorAndNothingCreated) {
    write("a.txt", "plain");
    ASSERT_NO_FATAL_FAILURE(start_at_prompt({"a.txt"}));
    type("secret\r");
    ASSERT_NO_FATAL_FAILURE(wait_for_prompt("Enter the key again: "));
    type(GetParam());
    EXPECT_EQ(finish(), 2);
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

TEST_F(Terminal, DecryptingAsksOnce) {
    write("a.txt.kmr", model_encrypt("plain text", "k3y"));
    ASSERT_NO_FATAL_FAILURE(start_at_prompt({"a.txt.kmr"}));
    type("k3y\r");
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(shown, "Enter the key: \r\n" + crlf(report("a.txt.kmr", "a.txt", true)));
    EXPECT_EQ(read("a.txt"), "plain text");
}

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
