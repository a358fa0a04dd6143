// The output on Windows. A replaceable output is written to a hidden file
// beside it, created exclusively, and put in place at the end: ReplaceFileW
// over an existing output, which keeps that file's access rules, MoveFileExW
// for a new one. An output that must be written in place (a file with other
// names, or reached through a link) is written to the hidden file too, and
// copied into the existing file only when complete. A killed process may
// leave the hidden file behind, never a partial file under the output's name.
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <wchar.h>

#include "../cipher/cipher.h"
#include "../report/cause.h"
#include "output.h"
#include "output_name.h"
#include "write_all.h"

// What a failure removes: the hidden file, the output by its own name, or both
// while a complete output is copied in place.
enum Removal { REMOVE_NOTHING = 0, REMOVE_OUTPUT = 1, REMOVE_TEMP = 2 };

static wchar_t out_path[NAME_BUF_SIZE];
static wchar_t temp_path[NAME_BUF_SIZE];
static int removal = REMOVE_NOTHING;
// What the run writes: the hidden file, or the output written in place.
static int out_fd = -1;
static bool output_existed = false;
// The existing output, open for writing, when the complete output is copied
// into it at the end; -1 otherwise.
static int place_fd = -1;
static BY_HANDLE_FILE_INFORMATION place_info;
static DWORD output_attributes = 0;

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

// The hidden file beside the output; -1 when none can be made.
static int create_temp() {
    for (unsigned attempt = 0; attempt < 100; attempt++) {
        if (!form_temp_name(out_path, temp_path, NAME_BUF_SIZE, GetCurrentProcessId(), attempt))
            return -1;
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

// Writing in place when no hidden file can be made: a disk file is emptied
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
static int open_output(const wchar_t *name, int in_fd) {
    output_existed = false; // nothing of an output opened before stays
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
        fd = create_temp();
        if (fd != -1)
            return fd;
        fd = _wopen(name, _O_WRONLY | _O_BINARY);
        if (fd == -1)
            return -1;
        return write_in_place(fd, &out_info);
    }
    int temp = create_temp();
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

bool output_open(const wchar_t *name, int in_fd) {
    if (is_read_only(name)) {
        note_system_cause(OUTPUT_FILE, ERROR_ACCESS_DENIED);
        return false;
    }
    out_fd = open_output(name, in_fd);
    if (out_fd == -1)
        note_cause(OUTPUT_FILE);
    return out_fd != -1;
}

bool output_write(const unsigned char *bytes, int count) {
    return write_all(out_fd, bytes, count);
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

// Copies the complete hidden file, closed and opened again for reading, into
// the existing output from its start, then sets the length: the file keeps
// its names and access rules. From the first byte copied, a failure removes
// the output by its own name, as a failed write in place does.
static bool copy_from(int reader, __int64 length) {
    if (is_plain_file(out_path, handle_of(place_fd), place_info))
        removal |= REMOVE_OUTPUT;
    if (_lseeki64(place_fd, 0, SEEK_SET) != 0)
        return false;
    for (int got; (got = _read(reader, data_buf, CHUNK_SIZE)) != 0;)
        if (got < 0 || !write_all(place_fd, data_buf, got))
            return false;
    if (_chsize_s(place_fd, length) != 0)
        return false;
    int fd = place_fd;
    place_fd = -1;
    return _close(fd) == 0;
}

static bool copy_in_place() {
    __int64 length = _telli64(out_fd);
    if (length < 0 || !close_output())
        return false;
    int reader = _wopen(temp_path, _O_RDONLY | _O_BINARY);
    if (reader == -1)
        return false;
    bool copied = copy_from(reader, length);
    int error = errno; // the cause, kept past the reader's close
    bool closed = _close(reader) == 0;
    errno = error;
    return copied && closed;
}

// Once the output is complete, only a hidden file that was copied is removed.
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
    removal = copied ? REMOVE_TEMP : REMOVE_NOTHING;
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
