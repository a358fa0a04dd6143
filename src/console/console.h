// Hidden key entry: the prompt, the console colours and the line reader.
#pragma once

#include "key_text.h"
#include "line_reader.h"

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
// The formats a key is read for: the key rules of the .kmr format, and the
// strong format's passphrase, the line exactly.
struct KeyUse {
    bool kmr, strong;
};

// Why a line is no passphrase: the cause of a line cut at KEY_LINE_MAX.
extern const char KEY_TOO_LONG[];

// Reads the first line of the key file open as fd, its bytes as they are,
// to its line end (a UTF-16 file's, in one that begins with UTF-16's
// byte-order mark), into a buffer of its own that is wiped with the
// secrets; false, with the cause noted, when a read fails.
bool read_key_file(int fd);
// The key file's line by the rules of a piped key, into buffer (capacity
// bytes): the .kmr format's.
LineRead key_file_line(unsigned char *buffer, int capacity);
// The key file's line as text (key_text.h), as UTF-8 into buffer: the
// strong format's.
KeyText key_file_text(unsigned char *buffer, int capacity);
// Wipes the key file's bytes.
void forget_key_file();

// Prompts for the key and reads its line hidden into key_line. With twice,
// asks for it again; when the two lines are not the same key for the
// formats of use, says so and asks for both again, three times in all, then
// gives an empty line. With quiet, a key that is not typed (piped) is read
// without a prompt.
LineRead prompt_hidden_key(bool twice, bool quiet, KeyUse use);

// Says why to the person who typed the key, then discards what was typed
// ahead, prompts for the key once and reads it hidden into buffer
// (KEY_LINE_MAX bytes): its length, or -1 (a line longer than the buffer,
// its cause noted).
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
