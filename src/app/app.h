// The run sequence and its way out.
#pragma once

extern int in_fd;
extern int out_fd;

// The program's main routine; returns only when it shows the usage (1).
int run(int argc, char **argv);

// Closes whatever is open, prints message and ends the process with exit_code.
[[noreturn]] void fail_exit(const char *message, int exit_code);

enum Direction { ENCRYPT, DECRYPT, NAME_TOO_LONG };

// Forms the output name from the input name: ".kmr" (any case) removed for
// decryption, appended otherwise. NAME_TOO_LONG when it does not fit out_size.
Direction form_output_name(const char *in_name, char *out_name, int out_size);

// Copies a key argument into key_buf, at most its first 2400 bytes; returns its length.
int take_key_argument(const char *key);

// Transforms the whole input into the output, block by block.
void stream_file(Direction direction);
