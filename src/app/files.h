// What each platform provides for names and files: the character type of file
// names, the key argument's bytes, and binary, descriptor-based I/O.
#pragma once

#include <cstdint>

// File names as the platform's file calls take them: wide characters on
// Windows, so that every name opens as given; bytes elsewhere.
#ifdef _WIN32
typedef wchar_t name_char;
#else
typedef char name_char;
#endif

// Whether c ends a folder's name in a path: '/', and on Windows also '\\' and
// the ':' of a drive.
bool is_path_separator(name_char c);

// The key argument as bytes: on Windows in the ANSI code page, as keys given
// on the command line have always been read; elsewhere as given.
const char *key_argument_bytes(const name_char *argument);
// Converts a file name for printing on the console into shown (size bytes).
void name_for_report(const name_char *name, char *shown, int size);

// Opens the input read-only; -1 when it cannot be opened or is a directory.
int file_open_input(const name_char *name);
// The input's length when the file system knows it; 0 when it does not (a
// pipe, a device, a /proc file), and the input is then read to its end. -1
// when it cannot be asked.
int64_t file_length(int fd);
// One read or write of at most count bytes: the count moved, or -1.
int file_read(int fd, unsigned char *buffer, int count);
int file_write(int fd, const unsigned char *buffer, int count);
void file_close(int fd);
