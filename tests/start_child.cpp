// A helper for the tests under Wine: another program that starts one, as a
// file manager or a script host does. Runs the command line given as its one
// argument in its own console, shared, waits for it to end and ends with its
// exit code; 125 when it cannot be started.
#include <windows.h>

int wmain(int argc, wchar_t **argv) {
    if (argc != 2)
        return 125;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child;
    if (!CreateProcessW(nullptr, argv[1], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &child))
        return 125;
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD code = 125;
    GetExitCodeProcess(child.hProcess, &code);
    return static_cast<int>(code);
}
