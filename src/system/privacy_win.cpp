// Windows writes no core file of its own accord, and lets a process of the
// same user read another's memory whatever that process does: nothing here
// changes that.
//
// The command line is kept in several places: the process's own copy, which
// GetCommandLineW returns and Task Manager and Process Explorer show, its
// ANSI form from GetCommandLineA, the runtime library's copies of both
// (_wcmdln, _acmdln) and its argument vectors (__wargv, __argv), the start-up's
// copy of the wide vector that wmain receives, and the key's ANSI bytes in
// data_buf. Each is a buffer of its own; the key is overwritten in each.
#include <windows.h>

#include <corecrt_startup.h>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "../cipher/cipher.h"
#include "code_page_win.h"
#include "privacy.h"

void keep_process_private() {}

// Keys given on the command line have always been read in the ANSI code page,
// and stored files depend on those bytes; a key the page cannot hold exactly
// is refused. A strong file's passphrase is UTF-8 (keys_as_utf8). data_buf is free until the working key is made and holds the
// longest command line (32767 characters of at most two bytes each);
// hide_key_argument wipes it.
const char *key_argument_bytes(const wchar_t *argument) {
    char *bytes = reinterpret_cast<char *>(data_buf);
    return text_to_code_page(key_page(GetACP()), argument, -1, bytes, CHUNK_SIZE) < 0 ? nullptr : bytes;
}

template <typename C> static bool is_blank(C c) {
    return c == ' ' || c == '\t';
}

template <typename C> static C *skip_blanks(C *p) {
    while (is_blank(*p))
        p++;
    return p;
}

// The program name: quotes group, a backslash is an ordinary character.
template <typename C> static C *skip_program_name(C *p) {
    for (bool quoted = false; *p != 0 && (quoted || !is_blank(*p)); p++)
        if (*p == '"')
            quoted = !quoted;
    return p;
}

// Any later argument, as the runtime library splits it: a quote after an odd
// number of backslashes is a literal one; inside quotes, "" is a literal one.
template <typename C> static C *skip_argument(C *p) {
    int backslashes = 0;
    for (bool quoted = false; *p != 0 && (quoted || !is_blank(*p)); p++) {
        if (*p == '"' && backslashes % 2 == 0) {
            if (quoted && p[1] == '"')
                p++;
            else
                quoted = !quoted;
        }
        backslashes = *p == '\\' ? backslashes + 1 : 0;
    }
    return p;
}

// Blanks the command line from the key, its word key_index, to its end: what
// follows the key is ignored anyway.
template <typename C> static void blank_from_key(C *line, int key_index) {
    if (line == nullptr)
        return;
    C *p = skip_blanks(skip_program_name(line));
    for (int i = 1; i < key_index; i++)
        p = skip_blanks(skip_argument(p));
    for (; *p != 0; p++)
        *p = ' ';
}

template <typename C> static void wipe_argument(C **vector, int count, int key_index) {
    if (vector != nullptr && count > key_index && vector[key_index] != nullptr)
        wipe(vector[key_index], sizeof(C) * std::char_traits<C>::length(vector[key_index]));
}

void hide_key_argument(wchar_t **argv, int key_index) {
    wipe(argv[key_index], sizeof(wchar_t) * wcslen(argv[key_index]));
    wipe_argument(__wargv, __argc, key_index);
    wipe_argument(__argv, __argc, key_index);
    blank_from_key(GetCommandLineW(), key_index);
    blank_from_key(GetCommandLineA(), key_index);
    blank_from_key(_wcmdln, key_index);
    blank_from_key(_acmdln, key_index);
    wipe(data_buf, sizeof data_buf);
}
