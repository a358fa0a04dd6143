/*
 * POSIX calls for the progress line: whether standard output is a terminal, a monotonic
 * millisecond clock, and a write that continues after partial writes and stops on an error.
 */
#include <ctime>
#include <unistd.h>

#include "progress_platform.h"

bool output_is_terminal() {
    return isatty(STDOUT_FILENO) == 1;
}

int64_t clock_ms() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void write_output(const char *bytes, int count) {
    while (count > 0) {
        ssize_t put = write(STDOUT_FILENO, bytes, static_cast<size_t>(count));
        if (put <= 0)
            return; // the line is only for show
        bytes += put;
        count -= static_cast<int>(put);
    }
}
