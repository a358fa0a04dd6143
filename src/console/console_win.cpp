// The Windows console: text attributes of the standard output console, and
// the input mode of the standard input console, which has its echo turned off
// while the key is read so it stays hidden wherever the output goes.
#include <windows.h>

#include <cstdio>
#include <io.h>

#include "../cipher/cipher.h"
#include "../system/code_page_win.h"
#include "console.h"
#include "console_platform.h"

bool console_query_attributes(int *attributes) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info))
        return false;
    *attributes = info.wAttributes;
    return true;
}

void console_apply_attributes(int attributes) {
    SetConsoleTextAttribute(GetStdHandle(STD_OUTPUT_HANDLE), static_cast<WORD>(attributes));
}

// What the prompt changed, for the control handler and hidden_input_end.
// Restoring a saved value that was never changed is harmless, so the handler
// restores whatever belongs to a console.
static HANDLE input_console = nullptr;
static DWORD saved_input_mode = 0;
static bool input_is_console = false;
static bool output_is_console = false;
static WORD saved_attributes = 0;
static bool handler_installed = false;
// Begun and not yet restored, and whether echo is off; kept hidden past the
// line read, until end_key_hidden.
static bool hidden_active = false;
static bool echo_off = false;
static bool kept_hidden = false;

static void restore_console() {
    if (output_is_console)
        SetConsoleTextAttribute(GetStdHandle(STD_OUTPUT_HANDLE), saved_attributes);
    if (input_is_console)
        SetConsoleMode(input_console, saved_input_mode);
}

// Ctrl-C, Ctrl-Break or closing the console at the prompt: what has been
// typed of the key is wiped, the console gets its colours and echo back, then
// the default handling ends the process.
static BOOL WINAPI on_control_event(DWORD) {
    wipe_secrets();
    restore_console();
    return FALSE;
}

bool key_is_typed() {
    DWORD mode;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

// Echo kept off since the last line goes on as it is.
bool hidden_input_begin(int attributes, int, const char *) {
    if (hidden_active)
        return echo_off;
    hidden_active = true;
    CONSOLE_SCREEN_BUFFER_INFO info;
    output_is_console = GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info) != 0;
    saved_attributes = static_cast<WORD>(attributes);
    input_console = GetStdHandle(STD_INPUT_HANDLE);
    input_is_console = GetConsoleMode(input_console, &saved_input_mode) != 0;
    if (output_is_console || input_is_console)
        handler_installed = SetConsoleCtrlHandler(on_control_event, TRUE) != 0;
    echo_off = input_is_console &&
               SetConsoleMode(input_console,
                              saved_input_mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) != 0;
    return echo_off;
}

// A line typed at the console is read as wide characters and turned into the
// console's input code page here, exactly: the console's own conversion would
// give '?' or a look-alike for a letter the page lacks, and two keys the same
// bytes. A line the page cannot hold is read to its end and given as an empty
// line; refused_code_page tells why. What is read is wiped once given, and
// the bytes of a hidden line when its entry ends, and by wipe_secrets.
static wchar_t typed_wide[1024];
static char typed_bytes[4 * sizeof typed_wide];
static int typed_count = 0;
static int typed_at = 0;
static bool at_line_start = true;

static bool ends_line(DWORD got) {
    return got > 0 && typed_wide[got - 1] == L'\n';
}

// Reads the next piece of the line typed; false at the end of input. The
// buffers go to wipe_secrets before anything is read into them.
static bool read_typed_piece(HANDLE input) {
    wipe_with_secrets(typed_wide, sizeof typed_wide);
    wipe_with_secrets(typed_bytes, sizeof typed_bytes);
    DWORD got = 0;
    if (!ReadConsoleW(input, typed_wide, sizeof typed_wide / sizeof *typed_wide, &got, nullptr) ||
        got == 0)
        return false;
    if (at_line_start)
        forget_refusal();
    typed_count = text_to_code_page(key_page(GetConsoleCP()), typed_wide, static_cast<int>(got),
                                    typed_bytes, sizeof typed_bytes);
    at_line_start = ends_line(got);
    while (typed_count < 0 && !at_line_start && ReadConsoleW(input, typed_wide, 1, &got, nullptr))
        at_line_start = ends_line(got);
    wipe(typed_wide, sizeof typed_wide);
    if (typed_count < 0) {
        typed_bytes[0] = '\n';
        typed_count = 1;
    }
    typed_at = 0;
    return true;
}

// Ctrl-Z ends the input, and drops the rest of its line, as the runtime's
// text mode reads the console.
static int read_typed_byte(HANDLE input) {
    if (typed_at == typed_count) {
        wipe(typed_bytes, sizeof typed_bytes);
        typed_at = typed_count = 0;
        if (!read_typed_piece(input))
            return EOF;
    }
    unsigned char c = static_cast<unsigned char>(typed_bytes[typed_at++]);
    if (c != 0x1A)
        return c;
    typed_at = typed_count;
    return EOF;
}

// The console itself as the key's input: standard input stays the
// runtime's descriptor 0, which keeps the handle it was given at start-up.
bool key_from_terminal() {
    HANDLE console =
        CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    return console != INVALID_HANDLE_VALUE && SetStdHandle(STD_INPUT_HANDLE, console) != 0;
}

// Elsewhere (a key file, a pipe) the runtime's own read, unbuffered, in the
// descriptor's text mode as getchar would see it: a read ahead would take
// bytes past the key's line from a pipe that carries the file next, and leave
// a copy of the key in standard input's buffer.
int read_input_byte(int fd) {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode;
    if (fd == 0 && GetConsoleMode(input, &mode))
        return read_typed_byte(input);
    unsigned char c;
    int got = _read(fd, &c, 1);
    return got == 1 ? c : got == 0 ? EOF : INPUT_FAILED;
}

static void show_input() {
    if (input_is_console)
        SetConsoleMode(input_console, saved_input_mode);
    if (handler_installed)
        SetConsoleCtrlHandler(on_control_event, FALSE);
    handler_installed = false;
    input_is_console = false;
    output_is_console = false;
    echo_off = false;
    hidden_active = false;
}

// The line is read to its end: nothing typed is left for a later read. Kept
// hidden, the console stays so.
void hidden_input_end() {
    wipe(typed_wide, sizeof typed_wide);
    wipe(typed_bytes, sizeof typed_bytes);
    typed_at = typed_count = 0;
    if (!(kept_hidden && echo_off))
        show_input();
}

void hidden_input_discard() {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode;
    if (GetConsoleMode(input, &mode))
        FlushConsoleInputBuffer(input);
}

void keep_key_hidden() {
    kept_hidden = true;
}

// What was typed while echo was off never reaches a reader that shows it.
void end_key_hidden() {
    kept_hidden = false;
    if (!hidden_active)
        return;
    if (echo_off)
        FlushConsoleInputBuffer(input_console);
    show_input();
}
