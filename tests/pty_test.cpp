// The hidden prompt on a pseudo-terminal: the key is not echoed, and echo is
// on again afterwards, also when the prompt is interrupted.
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
        ASSERT_TRUE(wait_for("Enter the key: "));
        for (int i = 0; i < 100 && echo_on(); i++)
            usleep(10000);
        ASSERT_FALSE(echo_on()) << "echo is off while the key is typed";
    }

    // Reads what the program shows until text appears or a second passes.
    bool wait_for(const std::string &text) {
        for (int i = 0; i < 100 && shown.find(text) == std::string::npos; i++)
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
    type("s3cr3t-key\r");
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(shown.find("s3cr3t-key"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Enter the key: \r\nInput  file : \"a.txt\"\r\n"), std::string::npos)
        << shown;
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
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(shown.find("q7"), std::string::npos) << shown;
    EXPECT_TRUE(echo_on());
    EXPECT_EQ(read("a.txt.kmr"), model_encrypt("plain", "q7z9"));
}
