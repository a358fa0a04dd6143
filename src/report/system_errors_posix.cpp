/*
 * On POSIX the error code is errno, and its words are strerror's.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "system_errors.h"

unsigned long runtime_error() {
    return static_cast<unsigned long>(errno);
}

void describe_error(unsigned long code, char *text, int size) {
    // A description longer than size is cut, its zero kept.
    snprintf(text, static_cast<size_t>(size), "%s", strerror(static_cast<int>(code)));
}
