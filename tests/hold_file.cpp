// A helper for the tests under Wine: holds the file named by the first
// argument open with no sharing at all, as an editor or a backup program may,
// until a file named by the second argument appears (at most two minutes).
// With --share-rw first, it holds the file for reading and writing and lets
// others read and write it, but not delete or rename it, as a viewer that
// keeps a document open does. "held" on standard output says the file is held.
// Status 1 when it cannot be opened.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t **argv) {
    const bool share_rw = argc == 4 && wcscmp(argv[1], L"--share-rw") == 0;
    if (argc != 3 && !share_rw)
        return 2;
    const wchar_t *file = argv[argc - 2];
    const wchar_t *release = argv[argc - 1];
    HANDLE held = share_rw ? CreateFileW(file, GENERIC_READ | GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr)
                           : CreateFileW(file, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE)
        return 1;
    printf("held\n");
    fflush(stdout);
    for (int waited = 0; waited < 1200 && GetFileAttributesW(release) == INVALID_FILE_ATTRIBUTES;
         waited++)
        Sleep(100);
    CloseHandle(held);
    return 0;
}
