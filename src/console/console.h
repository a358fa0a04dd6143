// Hidden key entry: the prompt, the console colours and the line reader.
#pragma once

// Console text attributes shifted right by four: the background colour in the
// low four bits, further attribute bits above. Set by console_get_attributes.
extern int remembered_background;

// Queries the standard output console's attribute word, remembers its
// background and returns it; 0, and no colour changes, when there is no console.
int console_get_attributes();
// Sets the foreground colour (0-15) over the remembered background.
void console_set_foreground(int colour);
// The attribute word for a foreground colour over a remembered background.
int foreground_attributes(int colour, int background);

// Reads one line of standard input into buffer: the newline's index, capacity - 1
// when the buffer holds no newline (the rest of the line is dropped), or -1 when
// nothing could be read.
int read_key_line(char *buffer, int capacity);

// Whether the key will be typed: where it is read from is a terminal (on
// Windows, the console).
bool key_is_typed();

// The descriptor the key is read from: standard input (0), or a key file.
extern int key_fd;
// Reads the key from the terminal itself (/dev/tty; on Windows the console),
// standard input carrying the file; false, with errno telling, when there
// is none.
bool key_from_terminal();
// Reads the key as the first line of the file open as fd, by the rules of a
// piped key, with no prompt: its length, or -1 (the cause noted) when no
// line can be read.
int read_key_file(int fd);

// Prompts for the key, reads it hidden into key_buf and returns its length.
// With twice, asks for it again; when the two lines differ, says so and asks
// for both again, three times in all, then returns 0. With quiet, a key that
// is not typed (piped) is read without a prompt.
int prompt_hidden_key(bool twice, bool quiet);

// Says why to the person who typed the key, then discards what was typed
// ahead, prompts for the key once and reads it hidden into buffer
// (KEY_BUF_SIZE bytes): its length, or -1.
int ask_key_again(const char *why, unsigned char *buffer);

// Keeps a typed key hidden past its line: echo stays off, with the prompt's
// handling of stop and ending signals, until end_key_hidden; for a key that
// a second of key derivation judges, and that may be asked for again, so
// that nothing typed meanwhile shows. Nothing changes for a key not typed.
void keep_key_hidden();
// Ends what keep_key_hidden kept: what was typed since the last line read is
// discarded, and the terminal (on Windows the console) restored. Also on
// every way out: async-signal-safe on POSIX, safe on the Windows control
// handler's thread.
void end_key_hidden();

// Reads a visible line of standard input as the answer to a question: true
// for "y" or "yes" in any case; false for anything else (a zero byte in it
// too), an empty line or the end of input.
bool answer_is_yes();
