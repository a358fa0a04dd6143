// The run sequence and its way out.
#pragma once

#include "files.h"

extern int in_fd;
extern int out_fd;

// The program's main routine; returns only when it shows the usage (1), the
// help or the version (0).
int run(int argc, name_char **argv);

// Erases the progress line, wipes the key and the data, closes whatever is
// open, removes what a failed run wrote, prints message (when not null) and,
// for a failure, the cause noted; ends the process with exit_code, after a
// key press in a console window of the program's own.
[[noreturn]] void fail_exit(const char *message, int exit_code);

enum Direction { ENCRYPT, DECRYPT };

enum FailedFile { INPUT_FILE, OUTPUT_FILE };

// The names a failure's cause speaks of; the output's is empty when it does
// not fit.
void name_files(const name_char *in_name, const name_char *out_name);
// Notes why the run fails: phrase, or without one the system's description
// of errno's value now. The first cause noted stands: the code that meets a
// failure notes it, and a caller that only passes the failure on cannot
// override it.
void note_cause(FailedFile file, const char *phrase = nullptr);
// Writes the cause noted, if any, as one line on standard error:
// "xaltep: NAME: cause", the name as the report shows it.
void print_cause();

// A name as the report shows it, in a buffer of its own that the next call
// overwrites.
const char *shown_name(const name_char *name);

// Forms the output name from the input name: ".kmr" (any ASCII case) removed
// for decryption, appended otherwise, and sets the direction. False, with
// nothing written, when the name does not fit out_size (terminating zero
// included).
bool form_output_name(const name_char *in_name, name_char *out_name, int out_size,
                      Direction *direction);

// The length of the folders before a file's own name in a path, their
// separators included: 4 for "dir/a.txt", 0 for "a.txt".
long folders_length(const name_char *name);

// Forms the name of a hidden file beside the output, for a temporary: the
// output's folder, a dot, the output's own name and ".id-attempt" in hex.
// False when it does not fit temp_size (terminating zero included).
bool form_temp_name(const name_char *out_name, name_char *temp_name, int temp_size,
                    unsigned long id, unsigned attempt);

// Copies name into shown (size bytes, terminating zero included) as the
// report prints it: a control character becomes \xHH for each of its bytes,
// so that no name can drive the terminal. Controls are C0 and DEL and, when
// utf8 is set, the two-byte forms of the C1 controls U+0080 to U+009F. Every
// other byte is copied as it is. Four bytes of shown for each byte of name
// always suffice; with less room only whole characters are copied.
void escape_controls(const char *name, char *shown, int size, bool utf8);

// Copies a key argument into key_buf, at most its first 2400 bytes; returns its length.
int take_key_argument(const char *key);

// Writes the first count bytes of data_buf to fd in full; false, with the
// cause noted, when a write fails or moves nothing.
bool write_block(int fd, int count);

// Transforms the whole input into the output, block by block.
void stream_file(Direction direction);
