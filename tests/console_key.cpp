// A helper for the tests under Wine: puts one key event for X into the input
// of the console of the process whose ID is the first argument, as a key
// pressed in its window would give, its press ("down") or its release ("up")
// as the second argument says. Status 1 when it cannot attach to that
// console, 2 when the event cannot be written, 3 on other arguments.
#include <windows.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char **argv) {
    if (argc != 3 || (strcmp(argv[2], "down") != 0 && strcmp(argv[2], "up") != 0))
        return 3;
    FreeConsole();
    if (!AttachConsole(static_cast<DWORD>(strtoul(argv[1], nullptr, 10))))
        return 1;
    HANDLE input =
        CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    INPUT_RECORD record = {};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = strcmp(argv[2], "down") == 0;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.wVirtualKeyCode = 'X';
    record.Event.KeyEvent.wVirtualScanCode = 0x2D; // X on a US keyboard
    record.Event.KeyEvent.uChar.UnicodeChar = L'x';
    DWORD written = 0;
    if (input == INVALID_HANDLE_VALUE || !WriteConsoleInputW(input, &record, 1, &written) ||
        written != 1)
        return 2;
    return 0;
}
