#include <cerrno>
#include <cstdio>
#include <sys/random.h>

#include "../report/cause.h"
#include "../report/system_errors.h"
#include "random.h"

// getrandom waits until the kernel's pool has been seeded once, then never
// blocks; a signal may end it early, and a large request may come back short.
bool random_bytes(unsigned char *bytes, size_t count) {
    size_t done = 0;
    while (done < count) {
        ssize_t got = getrandom(bytes + done, count - done, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            static char phrase[300];
            char words[256];
            describe_error(got < 0 ? errno : EIO, words, sizeof words);
            snprintf(phrase, sizeof phrase, "the system's random source failed: %s", words);
            note_cause(INPUT_FILE, phrase);
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}
