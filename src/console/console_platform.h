// What each platform provides for the hidden key entry.
#pragma once

// Reads the standard output console's text attributes; false without a console.
bool console_query_attributes(int *attributes);
// Sets the standard output console's text attributes.
void console_apply_attributes(int attributes);

// Turns echo off while the key is read, when standard input is a terminal, and
// arranges for the console to be restored if the process is interrupted.
// `attributes` is the attribute word to restore then. Returns whether echo
// was turned off.
bool hidden_input_begin(int attributes);
// Restores what hidden_input_begin changed.
void hidden_input_end();

// One byte of standard input, read without reading ahead; EOF at its end or
// on an error.
int read_input_byte();
