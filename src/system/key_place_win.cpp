/*
 * Gives the default identity path under %APPDATA%, makes the folders above a path, and creates or
 * removes the key file with the wide-character runtime calls. Every path is name_char, which is
 * wchar_t here, so names outside the code page open as given. A file can only be created once
 * make_folders_of has made its folder.
 */
#include <cerrno>
#include <cstdlib>
#include <cwchar>
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include "key_place.h"

const char DEFAULT_IDENTITY_SHOWN[] = "%APPDATA%\\Xaltep\\identity.txt";

bool default_identity_path(name_char *path, int size) {
    const wchar_t *app_data = _wgetenv(L"APPDATA");
    if (app_data == nullptr || app_data[0] == 0)
        return false;
    const int written =
        _snwprintf(path, static_cast<size_t>(size), L"%ls\\Xaltep\\identity.txt", app_data);
    // _snwprintf returns a negative count when the text does not fit, and may leave no terminating
    // zero. A count equal to size also leaves none. Both cases are refused.
    return written >= 0 && written < size;
}

// The profile's folders are the user's already: no rights are set here.
bool make_folders_of(const name_char *path) {
    wchar_t folder[NAME_BUF_SIZE];
    const size_t length = wcslen(path);
    if (length >= NAME_BUF_SIZE)
        return false;
    wmemcpy(folder, path, length + 1);
    wchar_t *last = nullptr;
    // Both kinds of slash count as separators, and the last one starts the file's own name.
    for (wchar_t *at = folder; *at != 0; at++)
        if (*at == L'\\' || *at == L'/')
            last = at;
    if (last == nullptr)
        return true;
    *last = 0;
    // past a drive's letter or a share's name, which are not made
    wchar_t *at = folder;
    // For "C:\a\b\f.txt", cut to "C:\a\b", the drive and the root's backslash are skipped, and the
    // loop makes "C:\a" and then "C:\a\b".
    if (at[0] != 0 && at[1] == L':')
        at += 2;
    while (*at == L'\\' || *at == L'/')
        at++;
    for (;; at++) {
        if (*at != L'\\' && *at != L'/' && *at != 0)
            continue;
        const wchar_t was = *at;
        *at = 0;
        if (_wmkdir(folder) != 0 && errno != EEXIST)
            return false;
        if (was == 0)
            return true;
        *at = was;
    }
}

int file_create_private(const name_char *name) {
    // _O_EXCL refuses a name that exists. With the runtime library, the mode only decides whether
    // the file is read-only; who may read it comes from the folder's rights.
    return _wopen(name, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}

void file_remove_created(const name_char *name) {
    _wremove(name);
}
