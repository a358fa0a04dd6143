// The end of a run, and what a failed or interrupted run must undo.
#pragma once

// The input, open from the run's opening of it to its end.
extern int in_fd;

// Erases the progress line, wipes the key and the data, closes what is open
// and removes what a failed run wrote. in_handler: called from an interrupt
// handler, where only async-signal-safe work is done and the input, which a
// read on the run's own thread may hold, is left to the end of the process.
void clean_up(bool in_handler);

// Cleans up, prints message (when not null) and, for a failure, the cause
// noted; ends the process with exit_code, after a key press in a console
// window of the program's own.
[[noreturn]] void fail_exit(const char *message, int exit_code);
