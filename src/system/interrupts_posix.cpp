// Interrupts are handled at once, also while a read waits on a pipe or the
// output waits for a FIFO's reader: the handler runs the clean-up, which does
// only async-signal-safe work on names saved beforehand, and lets the signal
// end the process.
#include <csignal>

#include "interrupts.h"

static const int interrupt_signals[] = {SIGHUP, SIGINT, SIGTERM};
static CleanUp run_clean_up = nullptr;

void interrupts_hold(bool hold) {
    sigset_t set;
    sigemptyset(&set);
    for (int signo : interrupt_signals)
        sigaddset(&set, signo);
    sigprocmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

static void on_interrupt(int signo) {
    run_clean_up(true);
    struct sigaction plain = {};
    plain.sa_handler = SIG_DFL;
    sigaction(signo, &plain, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signo);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(signo);
}

void interrupts_take_over(CleanUp clean_up) {
    run_clean_up = clean_up;
    struct sigaction handler = {};
    handler.sa_handler = on_interrupt;
    handler.sa_flags = SA_RESTART;
    for (int signo : interrupt_signals)
        sigaddset(&handler.sa_mask, signo);
    for (int signo : interrupt_signals) {
        struct sigaction previous;
        if (sigaction(signo, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN)
            sigaction(signo, &handler, nullptr);
    }
    signal(SIGXFSZ, SIG_IGN);
}

void stop_if_interrupted() {}
