/*
 * Fills bytes from the Windows system-preferred generator, noting the NTSTATUS as the cause when
 * it fails.
 */
#include <windows.h>

#include <bcrypt.h>
#include <cstdio>

#include "../report/cause.h"
#include "random.h"

// The system's preferred generator, the one Windows itself seeds and keeps.
bool random_bytes(unsigned char *bytes, size_t count) {
    while (count > 0) {
        // The count is a ULONG, so larger requests go in parts of at most 0x10000000 bytes:
        // 0x18000000 bytes take two calls.
        ULONG part = count > 0x10000000 ? 0x10000000 : static_cast<ULONG>(count);
        NTSTATUS status = BCryptGenRandom(nullptr, bytes, part, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        if (status != 0) {
            static char phrase[80];
            snprintf(phrase, sizeof phrase, "the system's random source failed: status 0x%08lX",
                     static_cast<unsigned long>(status));
            note_cause(INPUT_FILE, phrase);
            return false;
        }
        bytes += part;
        count -= part;
    }
    return true;
}
