#include <windows.h>

#include <cstdio>
#include <cstring>
#include <io.h>

#include "names.h"
#include "names_win.h"

// The console shows names in the OEM code page. For a name the ANSI code page
// can hold, this gives the bytes CharToOemA gives for its ANSI form.
void name_for_report(const wchar_t *name, char *shown, int size) {
    if (WideCharToMultiByte(CP_OEMCP, 0, name, -1, shown, size, nullptr, nullptr) == 0)
        shown[0] = '\0';
}

// The console stream writes to, or null when the stream is redirected.
static HANDLE console_of(FILE *stream) {
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode;
    return GetConsoleMode(handle, &mode) ? handle : nullptr;
}

// Redirected output keeps the OEM code page that scripts read: text made of
// ASCII, as the program's own is, passes byte for byte. Appends utf8 so
// converted to line (size bytes).
static void append_oem(char *line, int size, const char *utf8) {
    static wchar_t wide[4096];
    const int used = static_cast<int>(strlen(line));
    if (MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, sizeof wide / sizeof *wide) == 0 ||
        WideCharToMultiByte(CP_OEMCP, 0, wide, -1, line + used, size - used, nullptr, nullptr) == 0)
        line[used] = '\0';
}

// The name in UTF-8, its control characters escaped as the POSIX build's are,
// C1 controls included: the console draws no character it cannot show, but
// must not be driven by one either.
static const char *escaped_utf8(const wchar_t *name) {
    static char utf8[3 * NAME_BUF_SIZE + 8];
    static char shown[4 * sizeof utf8];
    if (WideCharToMultiByte(CP_UTF8, 0, name, -1, utf8, sizeof utf8, nullptr, nullptr) == 0)
        utf8[0] = '\0';
    escape_controls(utf8, shown, sizeof shown, true);
    return shown;
}

// The line in UTF-8, after broken between words where the line would not fit.
static void console_line(const char *before, const wchar_t *name, const char *after, char *line,
                         int size) {
    snprintf(line, static_cast<size_t>(size), "%s%s", before, escaped_utf8(name));
    const size_t start = strlen(line);
    const char *last_end = strrchr(line, '\n');
    const char *last_line = last_end != nullptr ? last_end + 1 : line;
    const int column = columns_of(last_line, static_cast<int>(line + start - last_line));
    wrap_words(after, column, line + start, size - static_cast<int>(start));
}

// Room for a line: a name of NAME_BUF_SIZE characters, escaped, and the text.
static const int LINE_SIZE = 16384;

// Each line end becomes CR LF, as the runtime writes them in text mode. Each
// byte of UTF-8 gives at most one wide character, a line end two.
int wide_console_text(const char *line, wchar_t *wide, int capacity) {
    int used = 0;
    for (const char *piece = line; *piece != 0;) {
        const int length = static_cast<int>(strcspn(piece, "\n"));
        if (length != 0) {
            const int got =
                MultiByteToWideChar(CP_UTF8, 0, piece, length, wide + used, capacity - used);
            if (got == 0)
                return -1;
            used += got;
            piece += length;
        }
        if (*piece == '\n') {
            wide[used++] = L'\r';
            wide[used++] = L'\n';
            piece++;
        }
    }
    return used;
}

// Writes the line in wide characters.
static void write_console(HANDLE console, const char *line) {
    static wchar_t wide[2 * LINE_SIZE];
    const int used = wide_console_text(line, wide, 2 * LINE_SIZE);
    if (used < 0)
        return;
    DWORD written;
    WriteConsoleW(console, wide, static_cast<DWORD>(used), &written, nullptr);
}

// Redirected: in one write where the stream is unbuffered.
static void print_redirected(FILE *stream, const char *before, const wchar_t *name,
                             const char *after) {
    static char line[LINE_SIZE];
    line[0] = '\0';
    append_oem(line, sizeof line, before);
    snprintf(line + strlen(line), sizeof line - strlen(line), "%s", shown_name(name));
    append_oem(line, sizeof line, after);
    fputs(line, stream);
}

void print_named(FILE *stream, const char *before, const wchar_t *name, const char *after) {
    HANDLE console = console_of(stream);
    if (console == nullptr) {
        print_redirected(stream, before, name, after);
        return;
    }
    static char line[LINE_SIZE];
    console_line(before, name, after, line, sizeof line);
    fflush(stream); // what the runtime holds comes first
    write_console(console, line);
}
