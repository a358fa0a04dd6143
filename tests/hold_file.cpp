// A helper for the tests under Wine: holds the file named by the first
// argument open with no sharing at all, as an editor or a backup program may,
// until a file named by the second argument appears (at most two minutes).
// "held" on standard output says the file is held. Status 1 when it cannot
// be opened.
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t **argv) {
    if (argc != 3)
        return 2;
    HANDLE held = CreateFileW(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE)
        return 1;
    printf("held\n");
    fflush(stdout);
    for (int waited = 0; waited < 1200 && GetFileAttributesW(argv[2]) == INVALID_FILE_ATTRIBUTES;
         waited++)
        Sleep(100);
    CloseHandle(held);
    return 0;
}
