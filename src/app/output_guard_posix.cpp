// On POSIX an interrupt is handled at once, also while a read waits on a pipe:
// the handler removes the output and lets the signal end the process. It does
// only async-signal-safe work, on a name saved beforehand.
#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "../cipher/cipher.h"
#include "output_guard.h"

static const int interrupt_signals[] = {SIGHUP, SIGINT, SIGTERM};

static char guarded_name[NAME_BUF_SIZE];
static dev_t guarded_dev;
static ino_t guarded_ino;
static volatile sig_atomic_t guarding = 0;

static void interrupt_mask(sigset_t *set) {
    sigemptyset(set);
    for (int signo : interrupt_signals)
        sigaddset(set, signo);
}

// The name is removed only while it still names the file this run opened.
static void remove_guarded() {
    if (!guarding)
        return;
    guarding = 0;
    struct stat st;
    if (lstat(guarded_name, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == guarded_dev &&
        st.st_ino == guarded_ino)
        unlink(guarded_name);
}

static void on_interrupt(int signo) {
    wipe_secrets();
    remove_guarded();
    struct sigaction plain = {};
    plain.sa_handler = SIG_DFL;
    sigaction(signo, &plain, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signo);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(signo);
}

// A signal that was ignored when the program started stays ignored (nohup).
void guard_interrupts() {
    sigset_t held;
    interrupt_mask(&held);
    sigprocmask(SIG_BLOCK, &held, nullptr);
    struct sigaction handler = {};
    handler.sa_handler = on_interrupt;
    handler.sa_flags = SA_RESTART;
    handler.sa_mask = held;
    for (int signo : interrupt_signals) {
        struct sigaction previous;
        if (sigaction(signo, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN)
            sigaction(signo, &handler, nullptr);
    }
}

void guard_output(const char *name, int fd) {
    struct stat named, opened;
    if (lstat(name, &named) == 0 && fstat(fd, &opened) == 0 && S_ISREG(named.st_mode) &&
        named.st_dev == opened.st_dev && named.st_ino == opened.st_ino &&
        strlen(name) < sizeof guarded_name) {
        strcpy(guarded_name, name);
        guarded_dev = named.st_dev;
        guarded_ino = named.st_ino;
        guarding = 1;
    }
    sigset_t held;
    interrupt_mask(&held);
    sigprocmask(SIG_UNBLOCK, &held, nullptr);
}

void stop_if_interrupted() {}

void release_output() {
    guarding = 0;
}

void discard_output() {
    remove_guarded();
}
