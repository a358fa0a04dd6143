#include <cstdio>
#include <cstring>

#include "names.h"

static bool is_c0_or_del(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

// U+0080 to U+009F in UTF-8. A lone 0xC2 before the terminating zero is no pair.
static bool is_c1_pair(const unsigned char *s) {
    return s[0] == 0xC2 && s[1] >= 0x80 && s[1] <= 0x9F;
}

void escape_controls(const char *name, char *shown, int size, bool utf8) {
    static const char hex[] = "0123456789abcdef";
    const unsigned char *s = reinterpret_cast<const unsigned char *>(name);
    int used = 0;
    while (*s != 0) {
        const bool pair = utf8 && is_c1_pair(s);
        const int bytes = pair ? 2 : 1;
        const bool escaped = pair || is_c0_or_del(*s);
        if (used + (escaped ? 4 * bytes : 1) >= size)
            break; // only whole characters, and the terminating zero fits
        for (int i = 0; i < bytes; i++, s++) {
            if (!escaped) {
                shown[used++] = static_cast<char>(*s);
                continue;
            }
            shown[used++] = '\\';
            shown[used++] = 'x';
            shown[used++] = hex[*s >> 4];
            shown[used++] = hex[*s & 0xF];
        }
    }
    shown[used] = 0;
}

// Converted for the console (on Windows each character of a name that fits
// the name buffer takes at most two bytes of the OEM code page), then with
// its control characters escaped.
const char *shown_name(const name_char *name) {
    static char converted[2 * NAME_BUF_SIZE + 8];
    static char shown[4 * sizeof converted];
    name_for_report(name, converted, sizeof converted);
    escape_controls(converted, shown, sizeof shown, REPORT_IN_UTF8);
    return shown;
}

static bool is_continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

int columns_of(const char *text, int bytes) {
    int columns = 0;
    for (int i = 0; i < bytes; i++)
        columns += !is_continuation(text[i]);
    return columns;
}

void wrap_words(const char *text, int column, char *wrapped, int size) {
    int used = 0;
    for (const char *c = text; *c != 0 && used + 1 < size; c++) {
        char put = *c;
        if (*c == ' ') {
            const int word = static_cast<int>(strcspn(c + 1, " \n"));
            if (column > 0 && column + 1 + columns_of(c + 1, word) > CONSOLE_COLUMNS)
                put = '\n';
        }
        column = put == '\n' ? 0 : column + !is_continuation(put);
        wrapped[used++] = put;
    }
    wrapped[used] = 0;
}
