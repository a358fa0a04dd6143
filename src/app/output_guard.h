// A failed or interrupted run leaves no partial output behind: from the
// moment the output is opened until it is complete, a failure (through
// fail_exit) or an interrupt removes it. Only the output's own name is
// removed, and only when it names a plain file: never a device, never the
// file a symbolic link leads to, never the input.
#pragma once

#include "files.h"

// Takes over the interrupts (INT, TERM and HUP; on Windows the console's
// Ctrl-C, Ctrl-Break and close), holding them back until guard_output.
void guard_interrupts();
// Remembers the output just opened as name on fd, to be removed if the run
// does not complete; from here an interrupt removes it and ends the process
// as the interrupt would have.
void guard_output(const name_char *name, int fd);
// Ends the run as an interrupt would, if one came while the run could not
// stop at once (Windows, between blocks); does nothing elsewhere.
void stop_if_interrupted();
// The output is complete: nothing is removed from now on.
void release_output();
// Removes the guarded output, after its descriptor has been closed.
void discard_output();
