#include <windows.h>

#include <io.h>

#include "progress_platform.h"

bool output_is_terminal() {
    DWORD mode;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

int64_t clock_ms() {
    return static_cast<int64_t>(GetTickCount64());
}

// The line holds no line feed, so standard output's text mode changes nothing.
void write_output(const char *bytes, int count) {
    while (count > 0) {
        int put = _write(1, bytes, static_cast<unsigned>(count));
        if (put <= 0)
            return; // the line is only for show
        bytes += put;
        count -= put;
    }
}
