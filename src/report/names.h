// File names as the report and the cause line show them.
#pragma once

#include <cstdio>

#include "../system/platform.h"

// A name as the report shows it, in a buffer of its own that the next call
// overwrites.
const char *shown_name(const name_char *name);

// The one way a line that names a file is printed: before, the name as the
// report shows it, and after (both UTF-8 text) on stream. On Windows, at the
// console, the line is written in wide characters, so that every name shows
// as Explorer shows it, and after is broken between words to fit the window;
// redirected, the name and the text are in the OEM code page, as ever.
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

// The widest line the program prints at a console: one column less than the
// narrowest usual window, where a full line would wrap on its own.
constexpr int CONSOLE_COLUMNS = 79;

// The columns UTF-8 text takes, one a character.
int columns_of(const char *text, int bytes);
// Copies text into wrapped (size bytes) with the blanks where a word would
// run past CONSOLE_COLUMNS made line ends, the first line beginning at column.
// A word longer than a line stays whole.
void wrap_words(const char *text, int column, char *wrapped, int size);
