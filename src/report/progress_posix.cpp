/*
 * Terminal test and monotonic millisecond clock for the progress line, on POSIX.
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
    // Nanoseconds below a whole millisecond are dropped.
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}
