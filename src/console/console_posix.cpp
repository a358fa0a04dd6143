// POSIX terminals have no text attributes to query; the key is hidden by
// turning the terminal's echo off while it is read.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "../cipher/cipher.h"
#include "console.h"
#include "console_platform.h"

bool console_query_attributes(int *) {
    return false;
}

void console_apply_attributes(int) {}

// The signals that would end or stop the process with echo still off.
static const int caught_signals[] = {SIGALRM, SIGHUP,  SIGINT,  SIGPIPE, SIGQUIT,
                                     SIGTERM, SIGTSTP, SIGTTIN, SIGTTOU};
static const int signal_count = sizeof caught_signals / sizeof caught_signals[0];

static struct termios saved_termios;
static struct termios hidden_termios;
static struct sigaction saved_actions[signal_count];
static struct sigaction hidden_action;
static volatile sig_atomic_t echo_is_off = 0;
// Echo stays off past the line read, until end_key_hidden.
static volatile sig_atomic_t kept_hidden = 0;
// The prompt, shown again when the process goes on after a stop: the
// terminal may have been used by another program meanwhile.
static const char *shown_prompt = "";
static int prompt_fd = -1;

static void set_terminal(const struct termios *settings) {
    while (tcsetattr(key_fd, TCSANOW, settings) != 0 && errno == EINTR) {
    }
}

static int signal_index(int signo) {
    for (int i = 0; i < signal_count; i++)
        if (caught_signals[i] == signo)
            return i;
    return 0;
}

// A stop signal lets the prompt go on; any other caught may end the process
// (an ignored one is not caught).
static bool may_end_process(int signo) {
    return signo != SIGTSTP && signo != SIGTTIN && signo != SIGTTOU;
}

// Restores the terminal and, if the signal may end the process, wipes what has
// been typed of the key; then lets the signal take the effect it would have
// had. A stop signal returns here once the process is continued: hide again.
static void on_signal(int signo) {
    int saved_errno = errno;
    const struct sigaction &saved_action = saved_actions[signal_index(signo)];
    if (may_end_process(signo))
        wipe_secrets();
    if (echo_is_off)
        set_terminal(&saved_termios);
    sigaction(signo, &saved_action, nullptr);
    sigset_t unblock, previous;
    sigemptyset(&unblock);
    sigaddset(&unblock, signo);
    sigprocmask(SIG_UNBLOCK, &unblock, &previous);
    raise(signo);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    sigaction(signo, &hidden_action, nullptr);
    if (echo_is_off) {
        if (tcgetattr(key_fd, &saved_termios) == 0) {
            hidden_termios = saved_termios;
            hidden_termios.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
        }
        set_terminal(&hidden_termios);
        if (!may_end_process(signo))
            (void)!write(prompt_fd, shown_prompt, strlen(shown_prompt));
    }
    errno = saved_errno;
}

bool key_is_typed() {
    return isatty(key_fd) == 1;
}

bool key_from_terminal() {
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd != -1)
        key_fd = fd;
    return fd != -1;
}

// A signal ignored is left ignored: it neither ends nor stops the process,
// and an interrupt's later handler must see it ignored (nohup). Echo kept
// off since the last line goes on as it is, with only the prompt new.
bool hidden_input_begin(int, int fd, const char *prompt) {
    prompt_fd = fd;
    shown_prompt = prompt;
    if (echo_is_off)
        return true;
    if (!isatty(key_fd) || tcgetattr(key_fd, &saved_termios) != 0)
        return false;
    hidden_action.sa_handler = on_signal;
    hidden_action.sa_flags = SA_RESTART;
    sigemptyset(&hidden_action.sa_mask);
    for (int i = 0; i < signal_count; i++)
        if (sigaction(caught_signals[i], nullptr, &saved_actions[i]) == 0 &&
            saved_actions[i].sa_handler != SIG_IGN)
            sigaction(caught_signals[i], &hidden_action, nullptr);
    hidden_termios = saved_termios;
    hidden_termios.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    echo_is_off = 1;
    set_terminal(&hidden_termios);
    return true;
}

// Unbuffered: a read ahead would take bytes past the key's line from a pipe
// that carries the file next, and leave a copy of the key in a buffer.
int read_input_byte(int fd) {
    unsigned char c;
    ssize_t got;
    do
        got = read(fd, &c, 1);
    while (got == -1 && errno == EINTR);
    return got == 1 ? c : got == 0 ? EOF : INPUT_FAILED;
}

// The caught signals are held off across the restore, as echo comes back: a
// stop landing between the restore and the flag's clearing would take the
// restored settings for the ones to return to, and hide the input again for
// good. One held off takes its own effect once the handlers are put back.
// A handler the run's interrupts put in place meanwhile stays.
static void show_input() {
    sigset_t caught, previous;
    sigemptyset(&caught);
    for (int i = 0; i < signal_count; i++)
        sigaddset(&caught, caught_signals[i]);
    sigprocmask(SIG_BLOCK, &caught, &previous);
    set_terminal(&saved_termios);
    echo_is_off = 0;
    for (int i = 0; i < signal_count; i++) {
        struct sigaction now;
        if (sigaction(caught_signals[i], nullptr, &now) == 0 && now.sa_handler == on_signal)
            sigaction(caught_signals[i], &saved_actions[i], nullptr);
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

// Kept hidden, the terminal stays so, and a stop shows no prompt on going on.
void hidden_input_end() {
    if (!echo_is_off)
        return;
    if (kept_hidden) {
        shown_prompt = "";
        return;
    }
    show_input();
}

void hidden_input_discard() {
    if (isatty(key_fd))
        tcflush(key_fd, TCIFLUSH);
}

void keep_key_hidden() {
    kept_hidden = 1;
}

// What was typed while echo was off never reaches a reader that shows it.
void end_key_hidden() {
    kept_hidden = 0;
    if (!echo_is_off)
        return;
    tcflush(key_fd, TCIFLUSH);
    show_input();
}
