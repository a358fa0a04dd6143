// What each platform provides for the files: binary, descriptor-based I/O.
#pragma once

#include <cstdint>

// Opens the input read-only; -1 when it cannot be opened or is a directory.
int file_open_input(const char *name);
// Opens or creates the output and empties it; -1 when that fails or when it is
// the input file itself, which is then left untouched.
int file_open_output(const char *name, int in_fd);
// The file's length in bytes, or -1.
int64_t file_length(int fd);
// One read or write of at most count bytes: the count moved, or -1.
int file_read(int fd, unsigned char *buffer, int count);
int file_write(int fd, const unsigned char *buffer, int count);
void file_close(int fd);
// Converts a file name in place for printing on the console.
void name_for_report(char *name);
