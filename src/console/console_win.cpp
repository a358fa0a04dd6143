// The Windows console: text attributes of the standard output console, and
// the input mode of the standard input console, which has its echo turned off
// while the key is read so it stays hidden wherever the output goes.
#include <windows.h>

#include <cstdio>
#include <io.h>

#include "../cipher/cipher.h"
#include "console.h"
#include "console_platform.h"

bool console_query_attributes(int *attributes) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info))
        return false;
    *attributes = info.wAttributes;
    return true;
}

void console_apply_attributes(int attributes) {
    SetConsoleTextAttribute(GetStdHandle(STD_OUTPUT_HANDLE), static_cast<WORD>(attributes));
}

// What the prompt changed, for the control handler and hidden_input_end.
// Restoring a saved value that was never changed is harmless, so the handler
// restores whatever belongs to a console.
static HANDLE input_console = nullptr;
static DWORD saved_input_mode = 0;
static bool input_is_console = false;
static bool output_is_console = false;
static WORD saved_attributes = 0;
static bool handler_installed = false;

static void restore_console() {
    if (output_is_console)
        SetConsoleTextAttribute(GetStdHandle(STD_OUTPUT_HANDLE), saved_attributes);
    if (input_is_console)
        SetConsoleMode(input_console, saved_input_mode);
}

// Ctrl-C, Ctrl-Break or closing the console at the prompt: what has been
// typed of the key is wiped, the console gets its colours and echo back, then
// the default handling ends the process.
static BOOL WINAPI on_control_event(DWORD) {
    wipe_secrets();
    restore_console();
    return FALSE;
}

bool key_is_typed() {
    DWORD mode;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

bool hidden_input_begin(int attributes) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    output_is_console = GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info) != 0;
    saved_attributes = static_cast<WORD>(attributes);
    input_console = GetStdHandle(STD_INPUT_HANDLE);
    input_is_console = GetConsoleMode(input_console, &saved_input_mode) != 0;
    if (output_is_console || input_is_console)
        handler_installed = SetConsoleCtrlHandler(on_control_event, TRUE) != 0;
    return input_is_console &&
           SetConsoleMode(input_console,
                          saved_input_mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) != 0;
}

// The runtime's own read, unbuffered, in standard input's text mode as
// getchar would see it: a read ahead would take bytes past the key's line
// from a pipe that carries the file next, and leave a copy of the key in
// standard input's buffer.
int read_input_byte() {
    unsigned char c;
    return _read(0, &c, 1) == 1 ? c : EOF;
}

void hidden_input_end() {
    if (input_is_console)
        SetConsoleMode(input_console, saved_input_mode);
    if (handler_installed)
        SetConsoleCtrlHandler(on_control_event, FALSE);
    handler_installed = false;
    input_is_console = false;
    output_is_console = false;
}
