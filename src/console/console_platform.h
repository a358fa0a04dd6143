// What each platform provides for the hidden key entry.
#pragma once

// Reads the standard output console's text attributes; false without a console.
bool console_query_attributes(int *attributes);
// Sets the standard output console's text attributes.
void console_apply_attributes(int attributes);

// Turns echo off while the key is read, when standard input is a terminal, and
// arranges for the console to be restored if the process is interrupted.
// `attributes` is the attribute word to restore then; prompt, written to
// prompt_fd, is shown again when a stopped process goes on. Returns whether
// echo was turned off.
bool hidden_input_begin(int attributes, int prompt_fd, const char *prompt);
// Restores what hidden_input_begin changed, unless keep_key_hidden keeps
// echo off past the line; a begin while it is kept goes on with it.
void hidden_input_end();
// Discards what was typed ahead and not yet read, at a terminal (on Windows
// the console): before a key is asked again.
void hidden_input_discard();

// One byte of fd, read without reading ahead; EOF at its end,
// INPUT_FAILED, with errno telling, when a read fails.
constexpr int INPUT_FAILED = -3;
int read_input_byte(int fd);
