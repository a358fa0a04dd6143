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

// The wide text and the page's bytes pass through buffers of their own,
// wiped after: a line of KEY_LINE_MAX bytes of UTF-8 is at most as many
// UTF-16 units, and a code page holds each in at most two bytes (three for
// UTF-8 itself, which takes the line's own length).
static wchar_t wide[KEY_LINE_MAX];
static char page_bytes[2 * KEY_LINE_MAX];

int key_in_code_page(unsigned char *key, int length, int capacity, bool typed) {
    int count = MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<const char *>(key), length, wide,
                                    KEY_LINE_MAX);
    int written = count > 0 ? text_to_code_page(typed ? GetConsoleCP() : GetACP(), wide, count,
                                                page_bytes, sizeof page_bytes)
                            : -1;
    wipe(wide, sizeof wide);
    if (written > capacity)
        written = capacity; // the key rules keep far less
    if (written > 0) {
        wipe(key, static_cast<size_t>(capacity));
        memcpy(key, page_bytes, static_cast<size_t>(written));
    }
    wipe(page_bytes, sizeof page_bytes);
    return written;
}

// cmd writes what echo prints into a file in the console's output page.
int code_page_line_to_utf8(const unsigned char *line, int length, unsigned char *out, int capacity,
                           unsigned *page) {
    static wchar_t line_wide[2 * KEY_LINE_MAX + 8];
    UINT console_page = GetConsoleOutputCP();
    *page = console_page != 0 ? console_page : GetOEMCP();
    if (length == 0)
        return 0;
    int count =
        MultiByteToWideChar(*page, MB_ERR_INVALID_CHARS, reinterpret_cast<const char *>(line),
                            length, line_wide, sizeof line_wide / sizeof *line_wide);
    int written =
        count > 0 ? WideCharToMultiByte(CP_UTF8, 0, line_wide, count, reinterpret_cast<char *>(out),
                                        capacity, nullptr, nullptr)
                  : -1;
    const bool outgrown = count > 0 && written == 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER;
    wipe(line_wide, sizeof line_wide);
    return outgrown ? -2 : written > 0 ? written : -1;
}
