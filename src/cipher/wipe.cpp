#include "cipher.h"

// A store through a volatile pointer is one the compiler must keep, though
// nothing reads the bytes again; unlike explicit_bzero and SecureZeroMemory it
// is the same on every platform, and it is async-signal-safe.
void wipe(void *bytes, size_t size) {
    volatile unsigned char *p = static_cast<volatile unsigned char *>(bytes);
    for (size_t i = 0; i < size; i++)
        p[i] = 0;
}

// The modules above hand their buffers down, so that this one calls none of
// them.
struct Secret {
    void *bytes;
    size_t size;
};
static Secret others[8];
static int other_count = 0;

void wipe_with_secrets(void *bytes, size_t size) {
    for (int i = 0; i < other_count; i++)
        if (others[i].bytes == bytes)
            return;
    if (other_count < 8)
        others[other_count++] = {bytes, size};
}

void wipe_secrets() {
    wipe(key_buf, sizeof key_buf);
    wipe(key_line, sizeof key_line);
    wipe(data_buf, sizeof data_buf);
    for (int i = 0; i < other_count; i++)
        wipe(others[i].bytes, others[i].size);
}
