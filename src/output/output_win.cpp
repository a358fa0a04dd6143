// The output on Windows. A replaceable output is written to a hidden file
// beside it, created exclusively, and put in place at the end: ReplaceFileW
// over an existing output, which keeps that file's access rules, while its
// name still leads to that file; MoveFileExW without replacing for a new one.
// An output that must be written in place (a file with other names, or
// reached through a link) is written to the hidden file too, and copied into
// the existing file only when complete; where no hidden file can be made
// beside an existing output, the file is written where temporaries go
// (GetTempPathW), deleted by the system when it is closed, and copied in. A
// killed process may leave the hidden file behind, never a partial file under
// the output's name.
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <initializer_list>
#include <io.h>
#include <sys/stat.h>
#include <wchar.h>

#include "../cipher/cipher.h"
#include "../report/cause.h"
#include "../system/files.h"
#include "../system/files_win.h"
#include "output.h"
#include "output_name.h"
#include "output_platform.h"
#include "output_win.h"

// What a failure removes: the hidden file, the output by its own name, or both
// while a complete output is copied in place.
enum Removal { REMOVE_NOTHING = 0, REMOVE_OUTPUT = 1, REMOVE_TEMP = 2 };

static wchar_t out_path[NAME_BUF_SIZE];
static wchar_t temp_path[NAME_BUF_SIZE];
static int removal = REMOVE_NOTHING;
static bool output_existed = false;
// The existing output, open for writing, when the complete output is copied
// into it at the end; -1 otherwise.
static int place_fd = -1;
// The existing output as it was opened: the file replaced, or copied into.
static BY_HANDLE_FILE_INFORMATION existing_info;
static DWORD output_attributes = 0;
// out_fd is a temporary where temporaries go, not beside the output.
static bool temp_elsewhere = false;

static HANDLE handle_of(int fd) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// Volume serial number and file index name one file, whatever path led to it.
static bool same_file(const BY_HANDLE_FILE_INFORMATION &a, const BY_HANDLE_FILE_INFORMATION &b) {
    return same_file_id(file_id_of(a), file_id_of(b));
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
// another path, and is then neither replaced nor removed.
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

// A plain disk file at its own name, with no other names.
static bool is_plain_file(const wchar_t *name, HANDLE handle,
                          const BY_HANDLE_FILE_INFORMATION &info) {
    return !(info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) &&
           is_own_path(name, handle);
}

// Whether the folder lists name. A symbolic link that leads nowhere cannot be
// opened, yet it is listed; Wine, which follows links when it opens a name,
// would create the file that such a link names.
static bool is_listed(const wchar_t *name) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(name, &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    FindClose(search);
    return true;
}

// Replacing the output deletes it, or renames it away, which another program
// holding it open without sharing its deletion prevents; Wine's ReplaceFileW
// then leaves a temporary of its own (rf*.tmp) beside it. The output is opened
// for deletion as the replacement opens it, and closed again: a sharing
// violation fails with the system's words. Any other refusal is left to the
// replacement to say.
static bool may_delete(const wchar_t *name) {
    HANDLE handle =
        CreateFileW(name, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        return true;
    }
    if (GetLastError() != ERROR_SHARING_VIOLATION)
        return true;
    note_system_cause(OUTPUT_FILE, ERROR_SHARING_VIOLATION);
    return false;
}

// The hidden file beside the output; -1 when none can be made. Where the
// output's name leaves no room for the long form, the short one stands in, so
// that the output takes its own name only when no hidden file can be made.
static int create_temp() {
    for (bool short_form : {false, true})
        for (unsigned attempt = 0; attempt < 100; attempt++) {
            if (!form_temp_name(out_path, temp_path, NAME_BUF_SIZE, GetCurrentProcessId(), attempt,
                                short_form))
                break;
            int fd =
                _wopen(temp_path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
            if (fd != -1) {
                removal = REMOVE_TEMP;
                SetFileAttributesW(temp_path, FILE_ATTRIBUTE_HIDDEN);
                return fd;
            }
            if (errno != EEXIST)
                return -1;
        }
    return -1;
}

// A file where temporaries go, for an existing output that no hidden file
// can be made beside and that gets it copied in: the system deletes it when
// its one handle closes, also when the process is killed, so it is read back
// through its own descriptor.
static wchar_t temp_folder[NAME_BUF_SIZE];
static int create_temp_elsewhere() {
    DWORD length = GetTempPathW(NAME_BUF_SIZE, temp_folder);
    if (length == 0 || length >= NAME_BUF_SIZE)
        return -1;
    for (unsigned attempt = 0; attempt < 100; attempt++) {
        if (!form_temp_name(temp_folder, temp_path, NAME_BUF_SIZE, GetCurrentProcessId(), attempt,
                            true))
            return -1;
        HANDLE handle = CreateFileW(
            temp_path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
            FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), 0);
            if (fd == -1)
                CloseHandle(handle);
            temp_elsewhere = fd != -1;
            return fd;
        }
        if (GetLastError() != ERROR_FILE_EXISTS)
            return -1;
    }
    return -1;
}

// An existing disk file written in place when no temporary can be made
// anywhere, not emptied yet: that waits for the output's first change.
static bool empty_pending = false;

// Writing in place when no temporary can be made anywhere: nothing changes
// until the first block is written, so that a run that ends before (a wrong
// key the person keeps back, a failed read) leaves the file as it was. A
// device such as NUL is only written and never removed.
static int write_in_place(int fd, const BY_HANDLE_FILE_INFORMATION *info) {
    empty_pending = info != nullptr;
    return fd;
}

bool output_written_in_place() {
    return empty_pending;
}

// The disk file written in place is emptied at its first change, after the
// same-file check; from there its name is removed if the run fails.
bool begin_in_place() {
    if (!empty_pending)
        return true;
    empty_pending = false;
    if (_chsize_s(out_fd, 0) != 0) {
        note_cause(OUTPUT_FILE);
        return false;
    }
    if (is_plain_file(out_path, handle_of(out_fd), existing_info))
        removal = REMOVE_OUTPUT;
    return true;
}

// An existing output that a hidden file replaces, if one can be made: a plain
// file at its own name, with no other names.
static bool is_replaced(const wchar_t *name, int fd, const BY_HANDLE_FILE_INFORMATION &info) {
    return info.nNumberOfLinks == 1 && is_plain_file(name, handle_of(fd), info);
}

// A new output: the hidden file, or else the output created under its name.
static int open_new() {
    int fd = create_temp();
    if (fd != -1)
        return fd;
    fd = _wopen(out_path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd != -1)
        removal = REMOVE_OUTPUT;
    return fd;
}

// The existing output is opened for writing, without emptying it, before
// anything else: what cannot be written in place is not replaced either. It
// is closed again before the hidden file is made, so that nothing holds it
// open when the hidden file replaces it. Any other disk file stays open, to
// receive the hidden file's bytes at the end. An input without an identity is no
// disk file, so it cannot be the output.
static int open_writable(const wchar_t *name, int in_fd) {
    output_existed = false; // nothing of an output opened before stays
    temp_elsewhere = false;
    empty_pending = false;
    if (wcslen(name) >= NAME_BUF_SIZE)
        return -1;
    wcscpy(out_path, name);
    int fd = _wopen(name, _O_WRONLY | _O_BINARY);
    if (fd == -1)
        return errno == ENOENT && !is_listed(name) ? open_new() : -1;
    if (GetFileType(handle_of(fd)) != FILE_TYPE_DISK)
        return write_in_place(fd, nullptr);
    BY_HANDLE_FILE_INFORMATION in_info, out_info;
    bool known = GetFileInformationByHandle(handle_of(fd), &out_info) != 0;
    if (!known ||
        (GetFileInformationByHandle(handle_of(in_fd), &in_info) && same_file(in_info, out_info))) {
        note_cause(OUTPUT_FILE, known ? "the output is the input file"
                                      : "the system does not tell which file it is");
        _close(fd);
        return -1;
    }
    output_existed = true;
    output_attributes = out_info.dwFileAttributes;
    existing_info = out_info;
    if (is_replaced(name, fd, out_info)) {
        _close(fd); // before it is opened for deletion, which this would refuse
        if (!may_delete(name))
            return -1;
        int temp = create_temp();
        if (temp != -1)
            return temp;
        fd = _wopen(name, _O_WRONLY | _O_BINARY);
        if (fd == -1)
            return -1;
    }
    int temp = create_temp();
    if (temp == -1)
        temp = create_temp_elsewhere();
    if (temp == -1)
        return write_in_place(fd, &out_info);
    place_fd = fd;
    return temp;
}

// A read-only output cannot take the finished output's place. Wine, run by
// root, opens such a file for writing all the same, and would fail only once
// all the work is done: it is refused first, as Windows refuses it.
static bool is_read_only(const wchar_t *name) {
    DWORD attributes = GetFileAttributesW(name);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
           !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A new output's folder, which the output and its hidden file are made in.
static bool folder_exists(const wchar_t *name) {
    int dir_len = static_cast<int>(folders_length(name));
    wchar_t folder[NAME_BUF_SIZE];
    _snwprintf(folder, NAME_BUF_SIZE, L"%.*ls", dir_len, name);
    DWORD attributes = GetFileAttributesW(dir_len ? folder : L".");
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool check_output(const wchar_t *name, int in_fd) {
    if (is_read_only(name)) {
        note_system_cause(OUTPUT_FILE, ERROR_ACCESS_DENIED);
        return false;
    }
    int fd = _wopen(name, _O_WRONLY | _O_BINARY);
    if (fd == -1)
        return errno == ENOENT && !is_listed(name) && folder_exists(name);
    BY_HANDLE_FILE_INFORMATION in_info, out_info;
    const bool known = GetFileType(handle_of(fd)) == FILE_TYPE_DISK &&
                       GetFileInformationByHandle(handle_of(fd), &out_info);
    const bool same = known && GetFileInformationByHandle(handle_of(in_fd), &in_info) &&
                      same_file(in_info, out_info);
    const bool replaced = known && !same && is_replaced(name, fd, out_info);
    _close(fd);
    if (same)
        note_cause(OUTPUT_FILE, "the output is the input file");
    return !same && (!replaced || may_delete(name));
}

// Binary, with no CR LF translation.
int open_standard_output() {
    output_existed = true;
    temp_elsewhere = false;
    empty_pending = false;
    removal = REMOVE_NOTHING;
    place_fd = -1;
    _setmode(1, _O_BINARY);
    return _dup(1);
}

int open_output(const wchar_t *name, int in_fd) {
    if (is_read_only(name)) {
        note_system_cause(OUTPUT_FILE, ERROR_ACCESS_DENIED);
        return -1;
    }
    return open_writable(name, in_fd);
}

// The attributes SetFileAttributesW can give a file.
static const DWORD SETTABLE_ATTRIBUTES =
    FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED |
    FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_TEMPORARY;

// The hidden file, closed and no longer hidden, takes the output's name where
// the name is free, never replacing a file; false, with the system's code
// from GetLastError, when it cannot.
static bool take_free_name() {
    DWORD attributes = GetFileAttributesW(temp_path) & SETTABLE_ATTRIBUTES & ~FILE_ATTRIBUTE_HIDDEN;
    return SetFileAttributesW(temp_path, attributes ? attributes : FILE_ATTRIBUTE_NORMAL) &&
           MoveFileExW(temp_path, out_path, 0);
}

// A new output, absent when it was opened: a file that has taken its name
// since is another program's, and is kept.
static bool put_new_in_place() {
    if (take_free_name())
        return true;
    DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
        note_cause(OUTPUT_FILE, TAKEN_MEANWHILE);
    else
        note_system_cause(OUTPUT_FILE, error);
    return false;
}

// The replacement failed after the older output left its name: gone
// (ERROR_UNABLE_TO_MOVE_REPLACEMENT), or moved aside under a name the system
// does not give (ERROR_UNABLE_TO_MOVE_REPLACEMENT_2). The new output, the only
// complete copy, takes the free name, or else stays where it is, no longer
// hidden; either way it is no longer the run's to remove, and the run fails
// with the cause saying where it is.
static char kept_cause[3 * NAME_BUF_SIZE + 160];
static bool keep_new_output(DWORD error) {
    removal = REMOVE_NOTHING;
    const char *older = error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2
                            ? "the older output could not be replaced and is under another name"
                            : "the older output could not be replaced";
    if (take_free_name()) {
        snprintf(kept_cause, sizeof kept_cause, "%s; the new one is under its name", older);
    } else {
        char where[3 * NAME_BUF_SIZE];
        if (WideCharToMultiByte(CP_UTF8, 0, temp_path, -1, where, sizeof where, nullptr, nullptr) ==
            0)
            where[0] = '\0';
        snprintf(kept_cause, sizeof kept_cause, "%s; the new one is left at %s", older, where);
    }
    note_cause(OUTPUT_FILE, kept_cause);
    return false;
}

// The hidden file, closed, replaces the existing output with replace
// (ReplaceFileW), which keeps that file's access rules; its attributes, which
// Wine's ReplaceFileW takes from the hidden file, are given back once the
// output is in place, where they can no longer fail the run. Only the file
// that was opened is replaced: another file that took its name meanwhile is
// kept, and a name left free is taken without replacing anything.
static bool replace_existing(ReplaceCall replace) {
    FileId now;
    if (file_id(out_path, &now)) {
        if (!same_file_id(now, file_id_of(existing_info))) {
            note_cause(OUTPUT_FILE, TAKEN_MEANWHILE);
            return false;
        }
    } else if (!is_listed(out_path)) {
        return put_new_in_place();
    }
    if (!may_delete(out_path))
        return false;
    // Wine's ReplaceFileW takes only full paths.
    if (!fits(GetFullPathNameW(out_path, PATH_CAPACITY, named_path, nullptr)) ||
        !fits(GetFullPathNameW(temp_path, PATH_CAPACITY, opened_path, nullptr))) {
        note_system_cause(OUTPUT_FILE, ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    if (!replace(named_path, opened_path, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                 nullptr)) {
        DWORD error = GetLastError();
        if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT ||
            error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 || !is_listed(out_path))
            return keep_new_output(error);
        note_system_cause(OUTPUT_FILE, error);
        return false;
    }
    DWORD attributes = output_attributes & SETTABLE_ATTRIBUTES;
    SetFileAttributesW(out_path, attributes ? attributes : FILE_ATTRIBUTE_NORMAL);
    return true;
}

// Closes the written output, which is where a network share may report a
// failed write; errno tells the cause.
static bool close_output() {
    int fd = out_fd;
    out_fd = -1;
    return _close(fd) == 0;
}

// The copy's first write into the output: from the first byte that reaches
// it, a failure removes the output by its own name, as a failed write in place
// does; before it, every name keeps the older bytes.
static bool write_first(const unsigned char *bytes, int count) {
    int put = count == 0 ? 0 : file_write(place_fd, bytes, count);
    if (put > 0 && is_plain_file(out_path, handle_of(place_fd), existing_info))
        removal |= REMOVE_OUTPUT;
    if (put < 0 || (put == 0 && count > 0)) {
        note_write_failure(put);
        return false;
    }
    return write_all(place_fd, bytes + put, count - put);
}

// Copies the complete temporary into the existing output from its start, then
// sets the length: the file keeps its names and access rules.
static bool copy_from(int reader, __int64 length) {
    if (_lseeki64(place_fd, 0, SEEK_SET) != 0)
        return false;
    int got = _read(reader, data_buf, CHUNK_SIZE);
    if (got < 0 || !write_first(data_buf, got))
        return false;
    while ((got = _read(reader, data_buf, CHUNK_SIZE)) != 0)
        if (got < 0 || !write_all(place_fd, data_buf, got))
            return false;
    if (_chsize_s(place_fd, length) != 0)
        return false;
    if (is_plain_file(out_path, handle_of(place_fd), existing_info))
        removal |= REMOVE_OUTPUT; // the length set is the first change to an empty output
    int fd = place_fd;
    place_fd = -1;
    return _close(fd) == 0;
}

// The hidden file, closed, opened again for reading and to be deleted when
// that handle closes: before the output is touched, so that a complete copy,
// plain text after a decryption, is never left under its name, and a file
// that cannot be deleted fails the run with the older output whole.
static int open_hidden_to_read() {
    HANDLE handle =
        CreateFileW(temp_path, GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return -1;
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY);
    if (fd == -1) {
        CloseHandle(handle);
        return -1;
    }
    removal &= ~REMOVE_TEMP;
    return fd;
}

// The temporary where temporaries go is read back through its own
// descriptor; its close deletes it.
static bool copy_back(__int64 length) {
    bool copied = _lseeki64(out_fd, 0, SEEK_SET) == 0 && copy_from(out_fd, length);
    int error = errno; // the cause, kept past the close
    bool closed = close_output();
    errno = error;
    return copied && closed;
}

static bool copy_in_place() {
    __int64 length = _telli64(out_fd);
    if (length < 0)
        return false;
    if (temp_elsewhere)
        return copy_back(length);
    if (!close_output())
        return false;
    int reader = open_hidden_to_read();
    if (reader == -1)
        return false;
    bool copied = copy_from(reader, length);
    int error = errno; // the cause, kept past the reader's close
    bool closed = _close(reader) == 0;
    errno = error;
    return copied && closed;
}

bool output_complete() {
    return output_complete_replacing(ReplaceFileW);
}

// Once the output is complete there is nothing left to remove: a hidden file
// that was copied went with its reader's close. Where the hidden file cannot
// take its name, the cause is noted there; for a failed copy or close, errno
// tells.
bool output_complete_replacing(ReplaceCall replace) {
    bool done;
    if (place_fd != -1)
        done = copy_in_place();
    else if (!begin_in_place() || !close_output())
        done = false;
    else if (!(removal & REMOVE_TEMP))
        done = true; // written under its own name
    else
        done = output_existed ? replace_existing(replace) : put_new_in_place();
    if (!done) {
        note_cause(OUTPUT_FILE);
        return false;
    }
    removal = REMOVE_NOTHING;
    output_discard();
    return true;
}

// The output is closed first: Windows removes no file that is open.
void output_discard() {
    if (out_fd != -1)
        _close(out_fd);
    out_fd = -1;
    if (place_fd != -1)
        _close(place_fd);
    place_fd = -1;
    if (removal & REMOVE_TEMP)
        _wunlink(temp_path);
    if (removal & REMOVE_OUTPUT)
        _wunlink(out_path);
    removal = REMOVE_NOTHING;
}
