#include "cipher.h"

// A store through a volatile pointer is one the compiler must keep, though
// nothing reads the bytes again; unlike explicit_bzero and SecureZeroMemory it
// is the same on every platform, and it is async-signal-safe.
void wipe(void *bytes, size_t size) {
    volatile unsigned char *p = static_cast<volatile unsigned char *>(bytes);
    for (size_t i = 0; i < size; i++)
        p[i] = 0;
}

void wipe_secrets() {
    wipe(key_buf, sizeof key_buf);
    wipe(data_buf, sizeof data_buf);
}
