// The cause of a failure, said on standard error so that the messages on
// standard output stay as scripts know them.
#pragma once

#include "../system/platform.h"

// What a failure's cause speaks of: a file, or the key (no file).
enum FailedFile { INPUT_FILE, OUTPUT_FILE, THE_KEY };

// The names a failure's cause speaks of; the output's is empty when it does
// not fit.
void name_files(const name_char *in_name, const name_char *out_name);
// Notes why the run fails: phrase, or without one the system's error that
// the last failing runtime call left. The first cause noted stands: the code
// that meets a failure notes it, and a caller that only passes the failure on
// cannot override it.
void note_cause(FailedFile file, const char *phrase = nullptr);
// Notes the system's own error code, where a system call failed (on Windows
// GetLastError's) or where the program knows what the system would say.
void note_system_cause(FailedFile file, unsigned long code);
// Forgets the cause noted, for the next file of a run.
void forget_cause();
// A cause noted while a file was planned, kept for its turn, when it is said.
struct SavedCause {
    bool noted;
    FailedFile file;
    const char *phrase;
    unsigned long error;
};
// The cause noted, forgotten here; and noted again as it was.
SavedCause take_cause();
void note_saved_cause(const SavedCause &cause);
// Writes the cause noted, if any, as one line on standard error:
// "xaltep: NAME: cause", the name as the report shows it, the cause in the
// program's own words or the system's; for the key "xaltep: cause".
void print_cause();
