// The end of a file's run and of the whole run, and what a failed or
// interrupted run must undo.
#pragma once

// The input of the file being transformed, open from the run's opening of it
// to the end of that file.
extern int in_fd;

// Erases the progress line, wipes the key and the data, closes what is open
// and removes what a failed run wrote. in_handler: called from an interrupt
// handler, where only async-signal-safe work is done and the input, which a
// read on the run's own thread may hold, is left to the end of the process.
void clean_up(bool in_handler);

// A file is done: its progress line erased and its input closed.
void file_done();
// A file failed: its progress line erased, its input closed and what it wrote
// removed; message on standard output, then the cause on standard error.
void file_failed(const char *message);

// Cleans up, prints message (when not null) and the cause noted, if any;
// ends the process with exit_code, after a key press in a console
// window of the program's own.
[[noreturn]] void fail_exit(const char *message, int exit_code);
