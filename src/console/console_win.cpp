// The Windows console: text attributes of the standard output console, the
// input mode of the standard input console, which has its echo turned off
// while the key is read so it stays hidden wherever the output goes, and the
// wait before a console window of the program's own closes.
#include <windows.h>

#include <cstdio>
#include <io.h>

#include "../cipher/cipher.h"
#include "console.h"
#include "console_platform.h"
#include "window.h"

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

static bool wait_decided = false;
static int status_at_end = 0;

// A console that lists this process alone was made for it (from cmd,
// PowerShell or Windows Terminal it lists two or more).
void decide_wait_at_end(bool key_on_command_line) {
    DWORD mode;
    DWORD processes[2];
    wait_decided = !key_on_command_line && key_is_typed() &&
                   GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) &&
                   GetConsoleProcessList(processes, 2) == 1;
}

bool waits_at_end() {
    return wait_decided;
}

// The run is over and its output flushed: an event ends the process at once.
static BOOL WINAPI end_wait(DWORD) {
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status_at_end));
    return TRUE;
}

// A modifier or lock key alone does not close the window: Alt is pressed on
// the way to another window.
static bool is_key_press(const INPUT_RECORD &record) {
    if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown)
        return false;
    switch (record.Event.KeyEvent.wVirtualKeyCode) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
        return false;
    default:
        return true;
    }
}

// Ctrl-C reaches the wait as a key with processed input off; where it still
// comes as an event (Wine turns a terminal's interrupt into one), end_wait
// takes it. Keys pressed before the line shows are dropped, so that none
// closes the window unseen.
void wait_at_end(int exit_code) {
    if (!wait_decided)
        return;
    status_at_end = exit_code;
    fflush(stdout); // the run's messages, before an event can end the process
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    GetConsoleMode(input, &mode);
    SetConsoleCtrlHandler(end_wait, TRUE);
    SetConsoleMode(input, mode & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT));
    FlushConsoleInputBuffer(input);
    printf("\nPress any key to close this window.\n");
    fflush(stdout);
    INPUT_RECORD record;
    DWORD count;
    while (ReadConsoleInputW(input, &record, 1, &count) && count == 1 && !is_key_press(record)) {
    }
    SetConsoleMode(input, mode);
}
