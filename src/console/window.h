// A console window of the program's own closes the moment the program ends:
// Explorer opens one for a file dropped onto the program, for "Open with" and
// for a double click. A run in such a window that did not take its key from
// the command line waits for a key press before it ends, so that its last
// messages can be read. Elsewhere the program never waits.
#pragma once

// Decides, once the arguments are read, whether the run waits at its end: in
// a console that this process holds alone and that is both its standard
// input and its standard output, when the key is not on the command line (a
// shortcut or a scheduled task that gives the key never hangs). Never on POSIX.
void decide_wait_at_end(bool key_on_command_line);
// Whether the run waits at its end.
bool waits_at_end();
// When the run waits: an empty line, "Press any key to close this window."
// and a wait for one key press. Ctrl-C, Ctrl-Break and closing the window end
// the wait too, and then the process at once with exit_code.
void wait_at_end(int exit_code);
