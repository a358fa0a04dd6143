// The output on Windows. A replaceable output is written to a hidden file
// beside it, created exclusively, and put in place at the end: ReplaceFileW
// over an existing output, which keeps that file's access rules, MoveFileExW
// for a new one. An output that must be written in place (a file with other
// names, or reached through a link) is written to the hidden file too, and
// copied into the existing file only when complete; where no hidden file can
// be made beside an existing output, the file is written where temporaries go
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
#include "output.h"
#include "output_name.h"
#include "output_platform.h"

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
static BY_HANDLE_FILE_INFORMATION place_info;
static DWORD output_attributes = 0;
// out_fd is a temporary where temporaries go, not beside the output.
static bool temp_elsewhere = false;

static HANDLE handle_of(int fd) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// Volume serial number and file index name one file, whatever path led to it.
static bool same_file(const BY_HANDLE_FILE_INFORMATION &a, const BY_HANDLE_FILE_INFORMATION &b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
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

// Writing in place when no temporary can be made anywhere: a disk file is emptied
// only after the same-file check. A device such as NUL is only written and
// never removed.
static int write_in_place(int fd, const BY_HANDLE_FILE_INFORMATION *info) {
    if (info == nullptr)
        return fd;
    if (_chsize_s(fd, 0) != 0) {
        _close(fd);
        return -1;
    }
    if (is_plain_file(out_path, handle_of(fd), *info))
        removal = REMOVE_OUTPUT;
    return fd;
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
    if (out_info.nNumberOfLinks == 1 && is_plain_file(name, handle_of(fd), out_info)) {
        _close(fd);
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
    place_info = out_info;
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
    bool same = GetFileType(handle_of(fd)) == FILE_TYPE_DISK &&
                GetFileInformationByHandle(handle_of(fd), &out_info) &&
                GetFileInformationByHandle(handle_of(in_fd), &in_info) &&
                same_file(in_info, out_info);
    _close(fd);
    if (same)
        note_cause(OUTPUT_FILE, "the output is the input file");
    return !same;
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

// The hidden file, closed, takes the output's name. Over an existing output it
// keeps that file's access rules; its attributes, which Wine's ReplaceFileW
// takes from the hidden file, are given back once the output is in place,
// where they can no longer fail the run.
static bool put_temp_in_place() {
    if (output_existed) {
        // Wine's ReplaceFileW takes only full paths.
        if (!fits(GetFullPathNameW(out_path, PATH_CAPACITY, named_path, nullptr)) ||
            !fits(GetFullPathNameW(temp_path, PATH_CAPACITY, opened_path, nullptr)) ||
            !ReplaceFileW(named_path, opened_path, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                          nullptr, nullptr))
            return false;
        DWORD attributes = output_attributes & SETTABLE_ATTRIBUTES;
        SetFileAttributesW(out_path, attributes ? attributes : FILE_ATTRIBUTE_NORMAL);
        return true;
    }
    DWORD attributes = GetFileAttributesW(temp_path) & SETTABLE_ATTRIBUTES & ~FILE_ATTRIBUTE_HIDDEN;
    return SetFileAttributesW(temp_path, attributes ? attributes : FILE_ATTRIBUTE_NORMAL) &&
           MoveFileExW(temp_path, out_path, MOVEFILE_REPLACE_EXISTING);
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
    int put = count == 0 ? 0 : _write(place_fd, bytes, static_cast<unsigned>(count));
    if (put > 0 && is_plain_file(out_path, handle_of(place_fd), place_info))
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
    if (is_plain_file(out_path, handle_of(place_fd), place_info))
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

// Once the output is complete there is nothing left to remove: a hidden file
// that was copied went with its reader's close.
bool output_complete() {
    const bool copied = place_fd != -1;
    const char *cause = nullptr; // errno tells, unless the name was not taken
    bool done;
    if (copied) {
        done = copy_in_place();
    } else if (!close_output()) {
        done = false;
    } else {
        done = !(removal & REMOVE_TEMP) || put_temp_in_place();
        cause = done ? nullptr : "the finished output could not take its name";
    }
    if (!done) {
        note_cause(OUTPUT_FILE, cause);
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
