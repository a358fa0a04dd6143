// Preloaded into the program to make its output fail where no file system can
// be told to: XALTEP_FAIL_CLOSE=hidden fails the close of every hidden file it
// writes (a name starting with a dot), =unnamed the close of every unnamed
// file (O_TMPFILE), =output the close of an existing file it opens for
// writing, as NFS reports a failed write at the close; the file is closed all
// the same. XALTEP_TERM_AFTER_HIDDEN=1 raises SIGTERM right after a hidden
// file is created exclusively, XALTEP_TERM_AFTER_OUTPUT=1 right after any
// other file is. XALTEP_REFUSE_EMPTY_PATH=1 refuses linkat with AT_EMPTY_PATH
// (ENOENT), as kernels before 6.10 do for a user without the privilege.
// XALTEP_NO_XATTRS=1 makes flistxattr answer ENOTSUP, as a file system
// without extended attributes does. XALTEP_NO_NOREPLACE=1 makes renameat2
// with RENAME_NOREPLACE answer EINVAL, and XALTEP_NO_LINKS=1 makes link and
// linkat answer EPERM, as FUSE, SMB and vboxsf file systems do.
// XALTEP_FAIL_GETRANDOM=1 makes getrandom fail with EIO, a random source
// that fails.
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using OpenCall = int (*)(const char *, int, ...);
using CloseCall = int (*)(int);
using LinkatCall = int (*)(int, const char *, int, const char *, int);
using ListCall = ssize_t (*)(int, char *, size_t);
using LinkCall = int (*)(const char *, const char *);
using RenameCall = int (*)(int, const char *, int, const char *, unsigned);

static bool failing_close[1024];

static bool env_is(const char *name, const char *value) {
    const char *set = getenv(name);
    return set != nullptr && strcmp(set, value) == 0;
}

extern "C" int open(const char *path, int flags, ...) {
    const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
    va_list args;
    va_start(args, flags);
    mode_t mode = (flags & O_CREAT) || unnamed ? static_cast<mode_t>(va_arg(args, int)) : 0;
    va_end(args);
    static auto real = reinterpret_cast<OpenCall>(dlsym(RTLD_NEXT, "open"));
    int fd = real(path, flags, mode);
    if (fd < 0 || fd >= 1024)
        return fd;
    failing_close[fd] = false;
    if ((flags & O_ACCMODE) == O_RDONLY)
        return fd;
    if (unnamed) {
        failing_close[fd] = env_is("XALTEP_FAIL_CLOSE", "unnamed");
        return fd;
    }
    const char *slash = strrchr(path, '/');
    const bool hidden = (slash ? slash[1] : path[0]) == '.';
    failing_close[fd] = hidden ? env_is("XALTEP_FAIL_CLOSE", "hidden")
                               : !(flags & O_CREAT) && env_is("XALTEP_FAIL_CLOSE", "output");
    if ((flags & O_EXCL) &&
        env_is(hidden ? "XALTEP_TERM_AFTER_HIDDEN" : "XALTEP_TERM_AFTER_OUTPUT", "1"))
        raise(SIGTERM);
    return fd;
}

// On 64-bit Linux the two are the same call.
extern "C" int open64(const char *path, int flags, ...) __attribute__((alias("open")));

extern "C" int close(int fd) {
    static auto real = reinterpret_cast<CloseCall>(dlsym(RTLD_NEXT, "close"));
    int result = real(fd);
    if (fd < 0 || fd >= 1024 || !failing_close[fd])
        return result;
    failing_close[fd] = false;
    errno = EIO;
    return -1;
}

extern "C" int link(const char *from, const char *to) {
    if (env_is("XALTEP_NO_LINKS", "1")) {
        errno = EPERM;
        return -1;
    }
    static auto real = reinterpret_cast<LinkCall>(dlsym(RTLD_NEXT, "link"));
    return real(from, to);
}

extern "C" int renameat2(int from_dir, const char *from, int to_dir, const char *to,
                         unsigned flags) {
    if ((flags & RENAME_NOREPLACE) && env_is("XALTEP_NO_NOREPLACE", "1")) {
        errno = EINVAL;
        return -1;
    }
    static auto real = reinterpret_cast<RenameCall>(dlsym(RTLD_NEXT, "renameat2"));
    return real(from_dir, from, to_dir, to, flags);
}

extern "C" int linkat(int from_dir, const char *from, int to_dir, const char *to, int flags) {
    if (env_is("XALTEP_NO_LINKS", "1")) {
        errno = EPERM;
        return -1;
    }
    if ((flags & AT_EMPTY_PATH) && env_is("XALTEP_REFUSE_EMPTY_PATH", "1")) {
        errno = ENOENT;
        return -1;
    }
    static auto real = reinterpret_cast<LinkatCall>(dlsym(RTLD_NEXT, "linkat"));
    return real(from_dir, from, to_dir, to, flags);
}

extern "C" ssize_t flistxattr(int fd, char *list, size_t size) {
    if (env_is("XALTEP_NO_XATTRS", "1")) {
        errno = ENOTSUP;
        return -1;
    }
    static auto real = reinterpret_cast<ListCall>(dlsym(RTLD_NEXT, "flistxattr"));
    return real(fd, list, size);
}

// The copy into an output written in place, failed at its start:
// XALTEP_FAIL_FIRST=read fails the first read of a file without a name (the
// temporary, read back once its name is gone), =write the first write into a
// plain file open for writing only (the output itself: temporaries are open
// for reading too), =unlink the first removal of a hidden name. Each fails
// once, with EIO, and moves nothing.
using ReadCall = ssize_t (*)(int, void *, size_t);
using WriteCall = ssize_t (*)(int, const void *, size_t);
using UnlinkCall = int (*)(const char *);

static bool fails_first(const char *call) {
    static bool failed = false;
    if (failed || !env_is("XALTEP_FAIL_FIRST", call))
        return false;
    failed = true;
    errno = EIO;
    return true;
}

static bool is_plain_file(int fd, struct stat *st) {
    return fstat(fd, st) == 0 && S_ISREG(st->st_mode);
}

// XALTEP_FAIL_STDIN_READ=N fails the Nth read of standard input with EIO, as
// a terminal that hangs up or a broken network pipe does.
static bool fails_stdin_read() {
    static int reads = 0;
    const char *nth = getenv("XALTEP_FAIL_STDIN_READ");
    if (nth == nullptr || ++reads != atoi(nth))
        return false;
    errno = EIO;
    return true;
}

extern "C" ssize_t read(int fd, void *buffer, size_t count) {
    static auto real = reinterpret_cast<ReadCall>(dlsym(RTLD_NEXT, "read"));
    struct stat st;
    if (is_plain_file(fd, &st) && st.st_nlink == 0 && fails_first("read"))
        return -1;
    if (fd == 0 && fails_stdin_read())
        return -1;
    return real(fd, buffer, count);
}

extern "C" ssize_t write(int fd, const void *bytes, size_t count) {
    static auto real = reinterpret_cast<WriteCall>(dlsym(RTLD_NEXT, "write"));
    struct stat st;
    if (is_plain_file(fd, &st) && (fcntl(fd, F_GETFL) & O_ACCMODE) == O_WRONLY &&
        fails_first("write"))
        return -1;
    return real(fd, bytes, count);
}

extern "C" int unlink(const char *path) {
    static auto real = reinterpret_cast<UnlinkCall>(dlsym(RTLD_NEXT, "unlink"));
    const char *slash = strrchr(path, '/');
    if ((slash ? slash[1] : path[0]) == '.' && fails_first("unlink"))
        return -1;
    return real(path);
}

extern "C" ssize_t getrandom(void *buffer, size_t count, unsigned flags) {
    using RandomCall = ssize_t (*)(void *, size_t, unsigned);
    static auto real = reinterpret_cast<RandomCall>(dlsym(RTLD_NEXT, "getrandom"));
    if (env_is("XALTEP_FAIL_GETRANDOM", "1")) {
        errno = EIO;
        return -1;
    }
    return real(buffer, count, flags);
}
