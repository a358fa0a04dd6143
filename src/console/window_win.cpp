// The wait before a console window of the program's own closes.
#include <windows.h>

#include <cstdio>

#include "console.h"
#include "window.h"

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
