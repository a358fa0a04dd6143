#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "system_errors.h"

// Bit 29 marks a code as the application's own, never the system's: here an
// errno value of a failure the runtime met without a system call, such as a
// write that moved no byte on a full disk.
static const unsigned long RUNTIME_ONLY = 1ul << 29;

unsigned long runtime_error() {
    if (_doserrno != 0)
        return static_cast<unsigned long>(_doserrno);
    return RUNTIME_ONLY | static_cast<unsigned long>(errno);
}

// FormatMessageW's text ends with CR LF, and a few texts run over lines: one
// line, its breaks made blanks and its end trimmed.
static void one_line(wchar_t *text) {
    for (wchar_t *c = text; *c != 0; c++)
        if (*c == L'\r' || *c == L'\n')
            *c = L' ';
    for (size_t n = wcslen(text); n > 0 && text[n - 1] == L' '; n--)
        text[n - 1] = 0;
}

void describe_error(unsigned long code, char *text, int size) {
    if (code & RUNTIME_ONLY) {
        snprintf(text, static_cast<size_t>(size), "%s",
                 strerror(static_cast<int>(code & ~RUNTIME_ONLY)));
        return;
    }
    wchar_t wide[512];
    if (FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(code), 0, wide, sizeof wide / sizeof *wide,
                       nullptr) == 0) {
        snprintf(text, static_cast<size_t>(size), "system error %lu", code);
        return;
    }
    one_line(wide);
    if (WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, size, nullptr, nullptr) == 0)
        snprintf(text, static_cast<size_t>(size), "system error %lu", code);
}
