/*
 * Derives the output's name from the input's: a name ending in ENC_EXT, in any letter case, loses
 * it and is decrypted, and any other name gains ENC_EXT and is encrypted.
 */
#include <cstring>

#include "../cipher/cipher.h"
#include "app.h"

static char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

static bool ends_with_extension(const char *name, size_t length) {
    const size_t ext_len = sizeof ENC_EXT - 1;
    // A name that is the extension alone, or shorter, is encrypted rather than turned into an
    // empty name.
    if (length <= ext_len)
        return false;
    for (size_t i = 0; i < ext_len; i++)
        if (ascii_lower(name[length - ext_len + i]) != ENC_EXT[i])
            return false;
    return true;
}

Direction form_output_name(const char *in_name, char *out_name, int out_size) {
    const size_t ext_len = sizeof ENC_EXT - 1;
    size_t length = strlen(in_name);
    if (ends_with_extension(in_name, length)) {
        // Both checks use >=, so the terminating null also has to fit in out_size.
        if (length - ext_len >= static_cast<size_t>(out_size))
            return NAME_TOO_LONG;
        memcpy(out_name, in_name, length - ext_len);
        out_name[length - ext_len] = '\0';
        return DECRYPT;
    }
    if (length + ext_len >= static_cast<size_t>(out_size))
        return NAME_TOO_LONG;
    memcpy(out_name, in_name, length);
    memcpy(out_name + length, ENC_EXT, ext_len + 1);
    return ENCRYPT;
}
