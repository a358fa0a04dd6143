// The console's control handler runs on a thread of its own. While the run
// waits in a read of the input, which may never return (a pipe whose writer
// pauses, a share that stops answering), the handler ends the run itself; at
// any other time it only notes the event, and the run stops at its next read
// or when it asks. Either way the clean-up runs and the process ends as an
// interrupted console process does.
#include <windows.h>

#include <cstdio>

#include "interrupts.h"
#include "interrupts_win.h"

static const LONG NO_EVENT = -1;
// How the default handler ends a process on Ctrl-C, Ctrl-Break or a close.
static const int INTERRUPTED_EXIT = static_cast<int>(STATUS_CONTROL_C_EXIT);

static CleanUp run_clean_up = nullptr;
static volatile LONG pending_event = NO_EVENT;

// Who ends the run on an event: the run itself, or the handler while the run
// waits in a read. Once the handler has taken over, the run never goes on.
enum RunState { RUN_BUSY, RUN_READING, RUN_TAKEN_OVER };
static volatile LONG run_state = RUN_BUSY;

// The clean-up, the messages so far flushed, and the process ended at once:
// on the handler's thread the run's read still holds the input, which is left
// to the end of the process.
[[noreturn]] static void end_interrupted() {
    run_clean_up(true);
    fflush(stdout);
    for (;;) // TerminateProcess does not return for the process itself
        TerminateProcess(GetCurrentProcess(), INTERRUPTED_EXIT);
}

// Ctrl-C and Ctrl-Break return at once and the run stops at its next read or
// check. A close, log-off or shut-down ends the process when the handler
// returns, so the handler waits: the run cleans up and ends the process first.
static BOOL WINAPI on_control_event(DWORD event) {
    InterlockedExchange(&pending_event, static_cast<LONG>(event));
    if (InterlockedCompareExchange(&run_state, RUN_TAKEN_OVER, RUN_READING) == RUN_READING)
        end_interrupted();
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        Sleep(INFINITE);
    return TRUE;
}

void interrupts_take_over(CleanUp clean_up) {
    run_clean_up = clean_up;
    SetConsoleCtrlHandler(on_control_event, TRUE);
}

// The handler never interrupts the run's own work, so there is nothing to
// hold back.
void interrupts_hold(bool) {}

void stop_if_interrupted() {
    if (pending_event != NO_EVENT)
        end_interrupted();
}

// The state is set before the pending event is looked at, and the handler
// notes the event before it looks at the state: an event is either seen
// here or met by the handler in the read.
void read_wait_begins() {
    InterlockedExchange(&run_state, RUN_READING);
    if (pending_event != NO_EVENT) {
        read_wait_ends();
        end_interrupted();
    }
}

void read_wait_ends() {
    if (InterlockedCompareExchange(&run_state, RUN_BUSY, RUN_READING) != RUN_READING)
        Sleep(INFINITE); // the handler ends the process
}
