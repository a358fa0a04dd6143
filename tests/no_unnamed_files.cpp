// Preloaded into the program to make every file system look like one without
// unnamed files: opening with O_TMPFILE fails as it does there.
#include <cerrno>
#include <cstdarg>
#include <dlfcn.h>
#include <fcntl.h>

using OpenCall = int (*)(const char *, int, ...);

static int open_with(const char *symbol, const char *path, int flags, va_list args) {
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    mode_t mode = (flags & O_CREAT) ? static_cast<mode_t>(va_arg(args, int)) : 0;
    auto real = reinterpret_cast<OpenCall>(dlsym(RTLD_NEXT, symbol));
    return real(path, flags, mode);
}

extern "C" int open(const char *path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    int fd = open_with("open", path, flags, args);
    va_end(args);
    return fd;
}

extern "C" int open64(const char *path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    int fd = open_with("open64", path, flags, args);
    va_end(args);
    return fd;
}
