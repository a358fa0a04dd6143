// The Windows side of the file calls: the runtime library's descriptor I/O,
// always in binary mode, so CR LF pairs and 0x1A bytes pass unchanged.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include "files.h"

int file_open_input(const char *name) {
    int fd = _open(name, _O_RDONLY | _O_BINARY, _S_IREAD);
    if (fd == -1)
        return -1;
    struct _stati64 st;
    if (_fstati64(fd, &st) != 0 || (st.st_mode & _S_IFMT) == _S_IFDIR) {
        _close(fd);
        return -1;
    }
    return fd;
}

static HANDLE handle_of(int fd) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// Volume serial number and file index name one file, whatever path led to it.
static bool same_file(const BY_HANDLE_FILE_INFORMATION &a, const BY_HANDLE_FILE_INFORMATION &b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

// Truncating on open would destroy an input that the output name leads to (a
// hard or symbolic link), so a disk file is emptied only after the check. A
// device such as NUL is only written. An input without an identity is no
// disk file, so it cannot be the output.
int file_open_output(const char *name, int in_fd) {
    int fd = _open(name, _O_WRONLY | _O_CREAT | _O_BINARY, _S_IWRITE);
    if (fd == -1)
        return -1;
    bool usable = true;
    if (GetFileType(handle_of(fd)) == FILE_TYPE_DISK) {
        BY_HANDLE_FILE_INFORMATION in_info, out_info;
        usable = GetFileInformationByHandle(handle_of(fd), &out_info) &&
                 !(GetFileInformationByHandle(handle_of(in_fd), &in_info) &&
                   same_file(in_info, out_info)) &&
                 _chsize_s(fd, 0) == 0;
    }
    if (!usable) {
        _close(fd);
        return -1;
    }
    return fd;
}

int64_t file_length(int fd) {
    return _filelengthi64(fd);
}

int file_read(int fd, unsigned char *buffer, int count) {
    return _read(fd, buffer, static_cast<unsigned>(count));
}

int file_write(int fd, const unsigned char *buffer, int count) {
    return _write(fd, buffer, static_cast<unsigned>(count));
}

void file_close(int fd) {
    _close(fd);
}

// The console shows names in the OEM code page; the program holds them in the
// ANSI one.
void name_for_report(char *name) {
    CharToOemA(name, name);
}
