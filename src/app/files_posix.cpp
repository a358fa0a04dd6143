#include <cerrno>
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
int file_open_output(const char *name, int in_fd) {
    int fd = open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd == -1)
        return -1;
    struct stat in_st, out_st;
    bool usable = fstat(in_fd, &in_st) == 0 && fstat(fd, &out_st) == 0 &&
                  !(in_st.st_dev == out_st.st_dev && in_st.st_ino == out_st.st_ino) &&
                  (!S_ISREG(out_st.st_mode) || out_st.st_size == 0 || ftruncate(fd, 0) == 0);
    if (!usable) {
        close(fd);
        return -1;
    }
    return fd;
}

int64_t file_length(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0)
        return -1;
    return st.st_size;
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

// POSIX has no ANSI and OEM code pages: names are reported as given.
void name_for_report(char *) {}
