#include "code_page_win.h"
#include "../cipher/cipher.h"
#include "code_page.h"

#include <cstring>

static unsigned refused_page = 0;
static bool utf8_keys = false;

void keys_as_utf8() {
    utf8_keys = true;
}

UINT key_page(UINT usual) {
    return utf8_keys ? CP_UTF8 : usual;
}

unsigned refused_code_page() {
    return refused_page;
}

void forget_refusal() {
    refused_page = 0;
}

// UTF-8 and UTF-7 hold every character and take neither the flag nor the
// question; UTF-8 refuses half of a surrogate pair, which no letter is.
int text_to_code_page(UINT page, const wchar_t *text, int length, char *bytes, int size) {
    const bool checked = page != CP_UTF8 && page != CP_UTF7;
    const DWORD flags = checked ? WC_NO_BEST_FIT_CHARS : page == CP_UTF8 ? WC_ERR_INVALID_CHARS : 0;
    BOOL used_default = FALSE;
    int written = WideCharToMultiByte(page, flags, text, length, bytes, size, nullptr,
                                      checked ? &used_default : nullptr);
    if (used_default || (page == CP_UTF8 && written == 0 && length != 0)) {
        refused_page = page;
        return -1;
    }
    return written == 0 && length != 0 ? -1 : written;
}

// The wide text passes through a buffer of its own, wiped after.
int key_in_code_page(unsigned char *key, int length, bool typed) {
    static wchar_t wide[KEY_BUF_SIZE];
    static char bytes[4 * KEY_BUF_SIZE];
    int count = MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<const char *>(key), length, wide,
                                    KEY_BUF_SIZE);
    int written = count > 0 ? text_to_code_page(typed ? GetConsoleCP() : GetACP(), wide, count,
                                                bytes, sizeof bytes)
                            : -1;
    wipe(wide, sizeof wide);
    if (written > WORKING_KEY_LEN)
        written = WORKING_KEY_LEN; // as a key argument is cut
    if (written > 0) {
        wipe(key, KEY_BUF_SIZE);
        memcpy(key, bytes, static_cast<size_t>(written));
    }
    wipe(bytes, sizeof bytes);
    return written;
}
