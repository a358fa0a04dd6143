// The output's whole life: opening it, removing what a failed or interrupted
// run wrote, and putting the complete output in place.
//
// A plain file with a single link, or a name that does not exist yet, is
// written as a new file beside the name and takes the name only when it is
// complete: until then the name shows the old output, whole, or nothing, even
// when the process is killed. On POSIX the file a symbolic link leads to is
// replaced so too. Any other existing file (one with other names, one whose
// owner or access rules a new file cannot take) is written to a new file
// first, which is copied into it when complete. Devices and FIFOs, and files
// where no new file can be made, are written in place directly. What is
// written in place, or being copied, is removed by its own name when the run
// fails, only if that name is a plain file. The input is never written.
#pragma once

#include "files.h"

// Opens the output named name for a run that reads in_fd, and takes over the
// interrupts (INT, TERM and HUP; on Windows the console's Ctrl-C, Ctrl-Break
// and close) so that they remove what the run wrote. -1, with nothing created
// or changed, when the output cannot be written, when it is the input itself
// or when its name is a symbolic link that leads nowhere.
int output_open(const name_char *name, int in_fd);
// Ends the run as an interrupt would, if one came after the last read
// (Windows, while the last block was written); does nothing elsewhere.
void stop_if_interrupted();
// Windows only, around each read of the input: an interrupt that comes while
// the read waits ends the run at once, and the run goes on after the read
// only if none did. One that came before the read ends the run here.
void input_read_begins();
void input_read_ends();
// Puts the complete output in place; on failure ends the run with "Error
// writing the file." and removes what it wrote.
void output_complete();
// Removes what the run wrote, after fail_exit has closed the descriptors.
void output_discard();
