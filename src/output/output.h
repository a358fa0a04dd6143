// The output's whole life: opening it, writing it, putting the complete
// output in place, and removing what a failed or interrupted run wrote. The
// module owns the output's descriptors; every failure is returned, with its
// cause noted where it is met, and leaves what was written for
// output_discard.
//
// A plain file with a single link, or a name that does not exist yet, is
// written as a new file beside the name and takes the name only when it is
// complete: until then the name shows the old output, whole, or nothing, even
// when the process is killed. On POSIX the file a symbolic link leads to is
// replaced so too. Any other existing file (one with other names, one whose
// owner or access rules a new file cannot take) is written to a new file
// first (where none can be made beside it, where temporaries go), which is
// copied into it when complete. Devices and FIFOs, and files where no new file
// can be made anywhere, are written in place directly. What is
// written in place, or being copied, is removed by its own name when the run
// fails, only if that name is a plain file. The input is never written.
#pragma once

#include "../system/files.h"
#include "../system/platform.h"

// What the check before the key found under the output's name: nothing, or
// the file a person was asked about. Another program may make or swap a file
// there while the key is typed.
struct OutputSeen {
    bool existed;
    FileId id;
};

// Opens the output named name for a run that reads in_fd. False, with
// nothing created or changed, when the output cannot be written, when it is
// the input itself or when its name is a symbolic link that leads nowhere;
// and when seen (the check's finding, or null) no longer holds: a file that
// appeared since, or another file under the name, is kept.
// The run's interrupts must be taken over first: a FIFO's open waits for a
// reader, and an interrupt ends that wait.
bool output_open(const name_char *name, int in_fd, const OutputSeen *seen);
// Whether output_open would find the output writable, asked before a person
// types the key: an existing plain file is opened for writing and closed
// again, a new one needs a folder that may be written. Devices and FIFOs are
// left to output_open. False, with the cause noted, as output_open would fail.
// What is under the name is noted in seen.
bool output_check(const name_char *name, int in_fd, OutputSeen *seen);
// Opens standard output as the output, in binary mode: written as it comes,
// with nothing to put in place and nothing a failed run can take back.
bool output_open_standard();
// Whether the output is an existing file written in place directly (no new
// file could be made anywhere): its first write changes the older bytes,
// which no failure after it can give back. Asked before the first write.
bool output_written_in_place();
// Writes count bytes in full; false when they cannot all be written.
bool output_write(const unsigned char *bytes, int count);
// Puts the complete output in place; false when it cannot be, and what it
// wrote is then left for output_discard. An output that did not exist when it
// was opened takes its name only while the name is free, and one that did
// replaces only the file it opened: a file another program put there
// meanwhile is kept. On Windows the system's replacement can fail after the
// older output has left its name: the new one, the only complete copy, is
// then kept, under the output's name or where it was, and the failure's cause
// says which. The interrupts stay held back from the output's last steps on,
// until the run lets them through.
bool output_complete();
// Closes the output and removes what the run wrote; after output_complete
// succeeded there is nothing left to remove. Async-signal-safe on POSIX, for
// the interrupt handler, and safe on the Windows control handler's thread.
void output_discard();
