// What output.cpp and each platform's output module share.
#pragma once

#include "../system/platform.h"

// What the run writes: the temporary, or the output written in place; -1
// when nothing is open.
extern int out_fd;

// The cause of an output refused because another program made or swapped the
// file under its name since it was checked or opened; that file is kept.
extern const char TAKEN_MEANWHILE[];
// The cause of an output refused because another program removed the file
// under its name since it was checked or opened.
extern const char REMOVED_MEANWHILE[];

// The platform's halves of output_check and output_open: false, or -1, on a
// failure whose cause is noted where it was met or told by errno.
bool check_output(const name_char *name, int in_fd);
int open_output(const name_char *name, int in_fd);
// A descriptor of standard output's own, with nothing of an earlier output
// kept; -1 when there is none.
int open_standard_output();

// An existing file written in place directly is emptied at the output's
// first change, its first write or its completion, and not before: false,
// with the cause noted, when it cannot be. True for any other output.
bool begin_in_place();
// Writes count bytes in full to fd; false, with the output's cause noted,
// when a write fails or moves nothing.
bool write_all(int fd, const unsigned char *bytes, int count);
// Notes the cause of a write into the output that gave put: -1, errno
// telling, or 0, nothing moved.
void note_write_failure(int put);
