// The Windows side of names and files: names are wide and opened with the
// runtime library's wide descriptor calls, always in binary mode, so CR LF
// pairs and 0x1A bytes pass unchanged.
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include "files.h"
#include "files_win.h"
#include "interrupts_win.h"

bool file_exists(const wchar_t *name) {
    return GetFileAttributesW(name) != INVALID_FILE_ATTRIBUTES;
}

bool file_is_plain(const wchar_t *name) {
    struct _stati64 st;
    return _wstati64(name, &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG;
}

// Volume serial number and file index name one file; the handles ask for no
// access, so that a file another program holds open can still be asked.
static bool identify(const wchar_t *name, BY_HANDLE_FILE_INFORMATION *info) {
    HANDLE handle = CreateFileW(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    bool known = GetFileInformationByHandle(handle, info) != 0;
    CloseHandle(handle);
    return known;
}

FileId file_id_of(const BY_HANDLE_FILE_INFORMATION &info) {
    return {info.dwVolumeSerialNumber,
            (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

bool file_id(const wchar_t *name, FileId *id) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!identify(name, &info))
        return false;
    *id = file_id_of(info);
    return true;
}

// Devices (CON, NUL, a serial port) and pipes.
bool file_is_stream(const wchar_t *name) {
    HANDLE handle = CreateFileW(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    DWORD type = GetFileType(handle);
    CloseHandle(handle);
    return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

// Binary, with no CR LF translation and no end at a 0x1A byte.
int file_open_standard_input() {
    _setmode(0, _O_BINARY);
    return _dup(0);
}

// A folder is refused as Windows' own tools refuse it, "access denied": the
// system says so when the folder is opened, and the runtime keeps its code.
int file_open_input(const wchar_t *name) {
    int fd = _wopen(name, _O_RDONLY | _O_BINARY, _S_IREAD);
    if (fd == -1)
        return -1;
    struct _stati64 st;
    bool known = _fstati64(fd, &st) == 0;
    if (!known || (st.st_mode & _S_IFMT) == _S_IFDIR) {
        int error = known ? EACCES : errno;
        unsigned long code = known ? ERROR_ACCESS_DENIED : _doserrno;
        _close(fd);
        errno = error;
        _doserrno = code;
        return -1;
    }
    return fd;
}

static HANDLE handle_of(int fd) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// Only a disk file's length is known; a pipe or a device is read to its end.
int64_t file_length(int fd) {
    if (GetFileType(handle_of(fd)) != FILE_TYPE_DISK)
        return 0;
    return _filelengthi64(fd);
}

int64_t file_position(int fd) {
    if (GetFileType(handle_of(fd)) != FILE_TYPE_DISK)
        return -1;
    return _lseeki64(fd, 0, SEEK_CUR);
}

bool file_seek(int fd, int64_t at) {
    return _lseeki64(fd, at, SEEK_SET) == at;
}

// A read may wait for ever (a pipe whose writer pauses): an interrupt may end
// the run while it waits.
int file_read(int fd, unsigned char *buffer, int count) {
    read_wait_begins();
    int got = _read(fd, buffer, static_cast<unsigned>(count));
    read_wait_ends();
    return got;
}

// A write the system moves fewer bytes of than asked, without an error, is
// one the disk had no room for: the runtime then gives -1 and no system code
// (errno "invalid argument" under Wine, "no space" on Windows), and the system's
// own words for a full disk are noted instead. The last error is cleared
// first, as the runtime reads it after such a write.
int file_write(int fd, const unsigned char *buffer, int count) {
    SetLastError(ERROR_SUCCESS);
    _doserrno = 0;
    int put = _write(fd, buffer, static_cast<unsigned>(count));
    if ((put < 0 && _doserrno == 0) || (put == 0 && count > 0)) {
        errno = ENOSPC;
        _doserrno = ERROR_DISK_FULL;
        return -1;
    }
    return put;
}

void file_close(int fd) {
    _close(fd);
}
