// The cipher core: shared buffers, constants, the working key and the byte passes.
#pragma once

#include <cstddef>

constexpr int KEY_BUF_SIZE = 2401;
constexpr int WORKING_KEY_LEN = 2400;
constexpr int CHUNK_SIZE = 65536;
// The longest key line taken: a longer one is no passphrase.
constexpr int KEY_LINE_MAX = 65536;

// key_buf holds the user key and its terminating zero, then the working key
// ring; key_buf[WORKING_KEY_LEN] stays zero.
extern unsigned char key_buf[KEY_BUF_SIZE];
// key_line holds the key's line as it was given, read once (the key argument,
// a key file's first line, a line piped or typed), and a zero after it; each
// format takes its key from it: the .kmr key into key_buf by the key rules,
// the strong format's passphrase exactly. Wiped once both are made.
extern unsigned char key_line[KEY_LINE_MAX + 1];
// data_buf holds one tenant at a time, each wiped with the buffer at the end:
// - before the working key is made: the second typed key line (up to
//   KEY_LINE_MAX bytes), compared with the first and wiped (the prompt), or on Windows the key
//   argument's code-page bytes, copied into key_buf and wiped (the key argument);
// - while the working key is made: its scratch;
// - while the input streams: the current block;
// - once the input has streamed: the complete output, read back from its
//   temporary, on its way into an output written in place.
extern unsigned char data_buf[CHUNK_SIZE];

// Adds the key ring key_buf[0..limit] onto data_buf[0..length-1], starting at
// ring_pos; returns the ring position for the next byte.
int add_pass(int length, int ring_pos, int limit);
// The inverse of add_pass.
int subtract_pass(int length, int ring_pos, int limit);

// The digit pad: the WORKING_KEY_LEN leading decimal digits of pi as ASCII
// characters ('3', '1', '4', ...), and a zero after them.
extern const unsigned char DIGIT_PAD[WORKING_KEY_LEN + 1];

// Turns the user key in key_buf (key_len bytes, zero after) into the working key.
void prepare_working_key(int key_len);

// Overwrites size bytes with zeros, also when nothing reads them afterwards.
void wipe(void *bytes, size_t size);
// Wipes key_buf, key_line and data_buf, which hold the key, the working key
// and the file's bytes, and the buffers added by wipe_with_secrets, before the process
// ends; async-signal-safe, for the signal and console control handlers too.
void wipe_secrets();
// Has wipe_secrets wipe size bytes at bytes too: a buffer of a module above
// this one that may hold what was typed of the key (the Windows console's
// line, the strong format's passphrase and keys). At most eight; one added twice counts once.
void wipe_with_secrets(void *bytes, size_t size);
