#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files.h"

int file_open_input(const char *name) {
    int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd == -1)
        return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        return -1;
    }
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return fd;
}

// Truncating the output before checking would destroy an input that the
// output name leads to (a symbolic or hard link), so truncate only after.
// An empty output is left as it is: on ext4, truncating a file to zero marks
// it for a flush of everything written when it is closed, which would make
// closing a new 1 GiB output take a tenth of a second or more.
// A new output, which may be a private file decrypted, is no more readable
// than its input: it gets the input's permission bits, and read and write for
// the owner, less the umask, as cp does. An existing output keeps its mode.
int file_open_output(const char *name, int in_fd) {
    struct stat in_st, out_st;
    if (fstat(in_fd, &in_st) != 0)
        return -1;
    mode_t mode = (in_st.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO)) | S_IRUSR | S_IWUSR;
    int fd = open(name, O_WRONLY | O_CREAT | O_CLOEXEC, mode);
    if (fd == -1)
        return -1;
    bool usable = fstat(fd, &out_st) == 0 &&
                  !(in_st.st_dev == out_st.st_dev && in_st.st_ino == out_st.st_ino) &&
                  (!S_ISREG(out_st.st_mode) || out_st.st_size == 0 || ftruncate(fd, 0) == 0);
    if (!usable) {
        close(fd);
        return -1;
    }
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

int file_read(int fd, unsigned char *buffer, int count) {
    ssize_t got;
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

// POSIX has no ANSI and OEM code pages: keys and names are bytes, used and
// reported as given.
const char *key_argument_bytes(const char *argument) {
    return argument;
}

void name_for_report(const char *name, char *shown, int size) {
    snprintf(shown, static_cast<size_t>(size), "%s", name);
}
