/*
 * Console test and tick-count milliseconds for the progress line, on Windows.
 */
#include <windows.h>

#include "progress_platform.h"

bool output_is_terminal() {
    DWORD mode;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

int64_t clock_ms() {
    return static_cast<int64_t>(GetTickCount64());
}
