// Files through descriptors, binary on every platform.
#pragma once

#include <cstdint>

#include "platform.h"

// Whether anything, even a symbolic link that leads nowhere, has the name.
bool file_exists(const name_char *name);
// Whether name leads to a plain file, itself or through symbolic links: not a
// folder, a device or a FIFO.
bool file_is_plain(const name_char *name);
// Whether both names lead to one file, whatever paths and links lead there.
bool files_same(const name_char *a, const name_char *b);
// Which file a name leads to, through symbolic links: its volume and its
// number there (device and inode; on Windows the volume serial number and the
// file index). False when the name leads to no file.
struct FileId {
    uint64_t volume;
    uint64_t index;
};
bool file_id(const name_char *name, FileId *id);
bool same_file_id(const FileId &a, const FileId &b);
// Whether a name leads to a FIFO, a socket or a device, whose data an open
// may take: opened once only, when its turn comes.
bool file_is_stream(const name_char *name);
// Standard input as the input, in binary mode: a descriptor of its own.
int file_open_standard_input();
// Opens the input read-only; -1 when it cannot be opened or is a directory
// (on POSIX errno EISDIR; on Windows the system's "access denied").
int file_open_input(const name_char *name);
// The input's length when the file system knows it; 0 when it does not (a
// pipe, a device, a /proc file), and the input is then read to its end. -1
// when it cannot be asked.
int64_t file_length(int fd);
// Where the next read of fd begins, in a file that can be read again from
// there: a plain file (on Windows a disk file). -1 for any other input (a
// pipe, a FIFO, a device), whose bytes come once.
int64_t file_position(int fd);
// Moves the next read of such a file to at; false when it cannot.
bool file_seek(int fd, int64_t at);
// One read or write of at most count bytes: the count moved, or -1. On
// Windows a read may be ended by an interrupt while it waits.
int file_read(int fd, unsigned char *buffer, int count);
int file_write(int fd, const unsigned char *buffer, int count);
// Writes count bytes in full, short writes looped: count, 0 when a write
// moved nothing, or -1 with errno telling. Async-signal-safe.
int file_write_all(int fd, const unsigned char *buffer, int count);
void file_close(int fd);
