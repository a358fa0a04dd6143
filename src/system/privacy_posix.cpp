// Not dumpable, as ssh-agent makes itself: no core file, and neither ptrace
// nor /proc/PID/mem lets another process of the user in. Where prctl does not
// exist, at least no core file is written.
#include <cstring>
#include <sys/resource.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include "../cipher/cipher.h"
#include "privacy.h"

void keep_process_private() {
#ifdef PR_SET_DUMPABLE
    prctl(PR_SET_DUMPABLE, 0);
#else
    struct rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
#endif
}

// POSIX has no ANSI code page: a key argument is bytes, used as given.
const char *key_argument_bytes(const char *argument) {
    return argument;
}

// ps and /proc/PID/cmdline read the arguments where the process keeps them,
// as mysql and curl rely on.
void hide_key_argument(char **argv, int key_index) {
    wipe(argv[key_index], strlen(argv[key_index]));
}
