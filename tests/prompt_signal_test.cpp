// A signal that ends the process at the prompt wipes what has been typed of
// the key. The prompt's handler restores the terminal and then hands the
// signal to whatever handled it before: here a handler that reports whether
// key_buf was wiped.
#include <csignal>
#include <cstring>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "cipher/cipher.h"
#include "console/console_platform.h"

static bool key_wiped() {
    for (unsigned char b : key_buf)
        if (b != 0)
            return false;
    return true;
}

static void report_and_exit(int) {
    const char *text = key_wiped() ? "key wiped\n" : "key NOT wiped\n";
    if (write(STDERR_FILENO, text, strlen(text)) < 0)
        _exit(3);
    _exit(0);
}

// Standard input on a pseudo-terminal, so that the prompt hides the key.
static void prompt_on_a_terminal() {
    int master, slave;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0 || dup2(slave, 0) != 0) {
        fputs("no pseudo-terminal\n", stderr);
        _exit(2);
    }
    if (!hidden_input_begin(0, -1, "")) {
        fputs("echo not turned off\n", stderr);
        _exit(2);
    }
}

// A stop signal, and one that was ignored before the prompt, let the prompt go
// on: the key typed so far stays.
struct SignalCase {
    int signo;
    bool ignored_before;
    bool wiped;
};

class PromptSignalDeathTest : public ::testing::TestWithParam<SignalCase> {};

TEST_P(PromptSignalDeathTest, WipesTheKeyWhenTheSignalMayEndTheProcess) {
    const SignalCase c = GetParam();
    EXPECT_EXIT(
        {
            signal(c.signo, c.ignored_before ? SIG_IGN : report_and_exit);
            prompt_on_a_terminal();
            memcpy(key_buf, "half a k", 8);
            raise(c.signo);
            report_and_exit(0); // the prompt went on
        },
        ::testing::ExitedWithCode(0), c.wiped ? "key wiped" : "key NOT wiped");
}

INSTANTIATE_TEST_SUITE_P(
    Signals, PromptSignalDeathTest,
    ::testing::Values(SignalCase{SIGINT, false, true}, SignalCase{SIGTERM, false, true},
                      SignalCase{SIGHUP, false, true}, SignalCase{SIGQUIT, false, true},
                      SignalCase{SIGTSTP, false, false}, SignalCase{SIGPIPE, true, false}),
    [](const auto &info) { return std::to_string(info.param.signo); });
