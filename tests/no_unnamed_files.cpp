// Preloaded into the program to make every file system look like one without
// unnamed files: opening with O_TMPFILE fails as it does there. With
// XALTEP_NO_HIDDEN_NAMES=1 the file system refuses names that begin with a
// dot too (EINVAL), as some FUSE and SMB file systems do, so that no hidden
// file can be made either.
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>

static bool refuses_name(const char *path) {
    const char *slash = strrchr(path, '/');
    const char *set = getenv("XALTEP_NO_HIDDEN_NAMES");
    return (slash ? slash[1] : path[0]) == '.' && set != nullptr && strcmp(set, "1") == 0;
}

using OpenCall = int (*)(const char *, int, ...);

extern "C" int open(const char *path, int flags, ...) {
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    if ((flags & O_CREAT) && refuses_name(path)) {
        errno = EINVAL;
        return -1;
    }
    va_list args;
    va_start(args, flags);
    mode_t mode = (flags & O_CREAT) ? static_cast<mode_t>(va_arg(args, int)) : 0;
    va_end(args);
    static auto real = reinterpret_cast<OpenCall>(dlsym(RTLD_NEXT, "open"));
    return real(path, flags, mode);
}

// On 64-bit Linux the two are the same call.
extern "C" int open64(const char *path, int flags, ...) __attribute__((alias("open")));
