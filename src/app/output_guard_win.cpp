// On Windows the console's control handler runs on a thread of its own, while
// the run may be writing the output, so it only notes the event; the run
// stops at the next block boundary, removes the output and ends as an
// interrupted console process does.
#include <windows.h>

#include <io.h>
#include <wchar.h>

#include "../cipher/cipher.h"
#include "app.h"
#include "output_guard.h"

static const int NO_EVENT = -1;
// How the default handler ends a process on Ctrl-C, Ctrl-Break or a close.
static const int INTERRUPTED_EXIT = static_cast<int>(STATUS_CONTROL_C_EXIT);

static wchar_t guarded_name[NAME_BUF_SIZE];
static bool guarding = false;
static volatile LONG pending_event = NO_EVENT;

// Ctrl-C and Ctrl-Break return at once and the run stops at its next block.
// A close, log-off or shut-down ends the process when the handler returns, so
// the handler waits: the run removes the output and ends the process first.
static BOOL WINAPI on_control_event(DWORD event) {
    InterlockedExchange(&pending_event, static_cast<LONG>(event));
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        Sleep(INFINITE);
    return TRUE;
}

void guard_interrupts() {
    SetConsoleCtrlHandler(on_control_event, TRUE);
}

// Room for the longest path Windows knows.
static const DWORD PATH_CAPACITY = 32768;
static wchar_t named_path[PATH_CAPACITY];
static wchar_t opened_path[PATH_CAPACITY];

static bool fits(DWORD length) {
    return length > 0 && length < PATH_CAPACITY;
}

// Whether name is the opened file's own path. Through a link (which Wine shows
// as a plain file, so its attributes do not tell) the opened file has
// another path, and is then not the output's to remove.
static bool is_own_path(const wchar_t *name, HANDLE handle) {
    if (!fits(GetFullPathNameW(name, PATH_CAPACITY, named_path, nullptr)) ||
        !fits(GetLongPathNameW(named_path, named_path, PATH_CAPACITY)) ||
        !fits(GetFinalPathNameByHandleW(handle, opened_path, PATH_CAPACITY, 0)))
        return false;
    // The opened path comes as \\?\C:\dir\file or \\?\UNC\server\share\file.
    const wchar_t *opened = opened_path;
    const wchar_t *named = named_path;
    if (wcsncmp(opened, L"\\\\?\\UNC\\", 8) == 0 && wcsncmp(named, L"\\\\", 2) == 0) {
        opened += 8;
        named += 2;
    } else if (wcsncmp(opened, L"\\\\?\\", 4) == 0) {
        opened += 4;
    }
    return _wcsicmp(opened, named) == 0;
}

// A device (NUL) or a link's target is never removed. The file stays open,
// and so can be neither renamed nor replaced, until fail_exit closes it.
void guard_output(const wchar_t *name, int fd) {
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    DWORD attributes = GetFileAttributesW(name);
    guarding = GetFileType(handle) == FILE_TYPE_DISK && attributes != INVALID_FILE_ATTRIBUTES &&
               !(attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) &&
               wcslen(name) < NAME_BUF_SIZE && is_own_path(name, handle);
    if (guarding)
        wcscpy(guarded_name, name);
}

void stop_if_interrupted() {
    if (pending_event != NO_EVENT)
        fail_exit(nullptr, INTERRUPTED_EXIT);
}

void release_output() {
    guarding = false;
}

void discard_output() {
    if (guarding)
        _wunlink(guarded_name);
    guarding = false;
}
