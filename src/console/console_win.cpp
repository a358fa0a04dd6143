// The Windows console: text attributes of the standard output console, and
// the input mode of the standard input console, which has its echo turned
// off while the key is read so it stays hidden wherever the output goes.
#include <windows.h>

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
static HANDLE input_console = nullptr;
static DWORD saved_input_mode = 0;
static bool echo_is_off = false;
static bool colours_changed = false;
static WORD saved_attributes = 0;
static bool handler_installed = false;

static void restore_console() {
    if (colours_changed)
        SetConsoleTextAttribute(GetStdHandle(STD_OUTPUT_HANDLE), saved_attributes);
    if (echo_is_off)
        SetConsoleMode(input_console, saved_input_mode);
}

// Ctrl-C, Ctrl-Break or closing the console at the prompt: the console gets
// its colours and echo back, then the default handling ends the process.
static BOOL WINAPI on_control_event(DWORD) {
    restore_console();
    return FALSE;
}

bool hidden_input_begin(int attributes) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    colours_changed = GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info) != 0;
    saved_attributes = static_cast<WORD>(attributes);
    input_console = GetStdHandle(STD_INPUT_HANDLE);
    echo_is_off = GetConsoleMode(input_console, &saved_input_mode) != 0;
    if (colours_changed || echo_is_off)
        handler_installed = SetConsoleCtrlHandler(on_control_event, TRUE) != 0;
    if (echo_is_off)
        SetConsoleMode(input_console, saved_input_mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    return echo_is_off;
}

void hidden_input_end() {
    if (echo_is_off)
        SetConsoleMode(input_console, saved_input_mode);
    echo_is_off = false;
    if (handler_installed)
        SetConsoleCtrlHandler(on_control_event, FALSE);
    handler_installed = false;
    colours_changed = false;
}
