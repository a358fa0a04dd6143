// Preloaded into the program to make every file system look like one without
// unnamed files: opening with O_TMPFILE fails as it does there.
#include <cerrno>
#include <cstdarg>
#include <dlfcn.h>
#include <fcntl.h>

using OpenCall = int (*)(const char *, int, ...);

extern "C" int open(const char *path, int flags, ...) {
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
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
