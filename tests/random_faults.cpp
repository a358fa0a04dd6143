// Preloaded into the program to make the system's random source fail, as no
// kernel can be told to: XALTEP_FAIL_RANDOM=every fails every getrandom call
// with EIO, =first only the first one (a new file's key is the first secret
// drawn).
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/random.h>

using GetrandomCall = ssize_t (*)(void *, size_t, unsigned);

extern "C" ssize_t getrandom(void *bytes, size_t count, unsigned flags) {
    static int calls = 0;
    const char *fail = getenv("XALTEP_FAIL_RANDOM");
    calls++;
    if (fail != nullptr &&
        (strcmp(fail, "every") == 0 || (strcmp(fail, "first") == 0 && calls == 1))) {
        errno = EIO;
        return -1;
    }
    static auto real = reinterpret_cast<GetrandomCall>(dlsym(RTLD_NEXT, "getrandom"));
    return real(bytes, count, flags);
}
