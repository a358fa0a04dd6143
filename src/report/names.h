// File names as the report and the cause line show them.
#pragma once

#include <cstdio>

#include "../system/platform.h"

// A name as the report shows it, in a buffer of its own that the next call
// overwrites.
const char *shown_name(const name_char *name);

// Prints before, the name as the report shows it, and after on stream, in one
// write where the stream is unbuffered.
void print_named(FILE *stream, const char *before, const name_char *name, const char *after);

// Copies name into shown (size bytes, terminating zero included) as the
// report prints it: a control character becomes \xHH for each of its bytes,
// so that no name can drive the terminal. Controls are C0 and DEL and, when
// utf8 is set, the two-byte forms of the C1 controls U+0080 to U+009F. Every
// other byte is copied as it is. Four bytes of shown for each byte of name
// always suffice; with less room only whole characters are copied.
void escape_controls(const char *name, char *shown, int size, bool utf8);

// Converts a file name for printing on the console into shown (size bytes).
void name_for_report(const name_char *name, char *shown, int size);
