/*
 * POSIX file calls on plain descriptors, with names taken as bytes. Every name test but
 * file_exists uses stat, which follows symbolic links; file_exists uses lstat, so a link that
 * leads nowhere still counts. Inputs open with close-on-exec, and reads and writes are retried
 * when a signal interrupts them.
 */
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files.h"

bool file_exists(const char *name) {
    struct stat st;
    return lstat(name, &st) == 0;
}

bool file_is_plain(const char *name) {
    struct stat st;
    return stat(name, &st) == 0 && S_ISREG(st.st_mode);
}

bool file_id(const char *name, FileId *id) {
    struct stat st;
    if (stat(name, &st) != 0)
        return false;
    id->volume = st.st_dev;
    id->index = st.st_ino;
    return true;
}

bool file_is_stream(const char *name) {
    struct stat st;
    // Character devices count as streams; block devices do not.
    return stat(name, &st) == 0 &&
           (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISCHR(st.st_mode));
}

int file_open_standard_input() {
    // A copy, so closing it leaves descriptor 0 open.
    return fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
}

int file_open_input(const char *name) {
    int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd == -1)
        return -1;
    struct stat st;
    bool known = fstat(fd, &st) == 0;
    if (!known || S_ISDIR(st.st_mode)) {
        // The error to report is taken before close can change errno.
        int error = known ? EISDIR : errno;
        close(fd);
        errno = error;
        return -1;
    }
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return fd;
}

// Only a regular file's length is known; a pipe, a device or a /proc file
// says 0 or nothing useful.
int64_t file_length(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0)
        return -1;
    return S_ISREG(st.st_mode) ? st.st_size : 0;
}

int64_t file_position(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return lseek(fd, 0, SEEK_CUR);
}

bool file_seek(int fd, int64_t at) {
    // A seek that fails or lands anywhere else gives false.
    return lseek(fd, at, SEEK_SET) == at;
}

int file_read(int fd, unsigned char *buffer, int count) {
    ssize_t got;
    // Retried only when a signal cut the call before any byte moved; a short read is returned as
    // it is.
    do
        got = read(fd, buffer, static_cast<size_t>(count));
    while (got == -1 && errno == EINTR);
    return static_cast<int>(got);
}

int file_write(int fd, const unsigned char *buffer, int count) {
    ssize_t put;
    do
        put = write(fd, buffer, static_cast<size_t>(count));
    while (put == -1 && errno == EINTR);
    return static_cast<int>(put);
}

void file_close(int fd) {
    close(fd);
}
