#include "key_source.h"

#include <cstdio>
#include <cstring>

#include "../cipher/cipher.h"
#include "../report/cause.h"
#include "../system/code_page.h"
#include "../system/files.h"
#include "../system/privacy.h"
#include "options.h"
#include "strong_stream.h"

// Where the line in key_line comes from, and what its reading found; a key
// file's line stays in the key file's own buffer until the formats take it.
enum KeySource { FROM_ARGUMENT, FROM_KEY_FILE, FROM_PROMPT };
static KeySource source = FROM_PROMPT;
static LineRead line = {-1, false, false};
// Typed by a person at the prompt, in the console's code page (Windows).
static bool typed = false;

// A key that a code page refused names the page.
static void note_code_page_refusal() {
    static char phrase[80];
    if (refused_code_page() == 0)
        return;
    snprintf(phrase, sizeof phrase, "the key has letters that code page %u cannot hold",
             refused_code_page());
    note_cause(THE_KEY, phrase);
}

KeyPlace key_from_argument(const name_char *argument, bool strong) {
    if (strong)
        keys_as_utf8();
    const char *key = key_argument_bytes(argument);
    if (key == nullptr) {
        note_code_page_refusal();
        return KEY_NONE;
    }
    const size_t length = strlen(key);
    if (length == 0) {
        note_cause(THE_KEY, "the key argument is empty");
        return KEY_NONE;
    }
    const bool cut = length > static_cast<size_t>(KEY_LINE_MAX);
    line = {cut ? KEY_LINE_MAX : static_cast<int>(length), true, cut};
    memcpy(key_line, key, static_cast<size_t>(line.length));
    source = FROM_ARGUMENT;
    return KEY_TAKEN;
}

// The key file's line, or a failure to open it, is read here; its .kmr
// view tells an empty file or first line, as it always has.
static KeyPlace key_from_file() {
    name_files(options.key_file, nullptr);
    int fd = file_open_input(options.key_file);
    if (fd == -1) {
        note_cause(INPUT_FILE);
        return KEY_NONE;
    }
    const bool read = read_key_file(fd);
    file_close(fd);
    if (!read)
        return KEY_NONE; // after a failed read, whose cause stands
    const LineRead first = key_file_line(key_line, KEY_LINE_MAX);
    wipe(key_line, sizeof key_line);
    if (first.length < 1) {
        note_cause(INPUT_FILE, first.length == 0 ? "the key file's first line is empty"
                                                 : "the key file is empty");
        forget_key_file();
        return KEY_NONE;
    }
    source = FROM_KEY_FILE;
    return KEY_TAKEN;
}

KeyPlace key_from_elsewhere(bool first_is_standard) {
    if (options.key_file != nullptr)
        return key_from_file();
    if (first_is_standard && !key_from_terminal()) {
        note_cause(THE_KEY, "standard input is the file, and there is no terminal for the key");
        return KEY_NONE;
    }
    source = FROM_PROMPT;
    return KEY_AT_PROMPT;
}

// Why a key file's line is no passphrase, or null when it is one.
static const char *key_file_refusal(const KeyText &text) {
    static char phrase[96];
    switch (text.result) {
    case TEXT_READ:
        return text.length == 0 ? "the key file's first line is empty" : nullptr;
    case TEXT_TOO_LONG:
        return "the key file's first line is longer than 65,536 bytes";
    case TEXT_NOT_UTF8:
        return "the key file's first line is not UTF-8 text";
    case TEXT_NOT_UTF16:
        return "the key file's first line is not UTF-16 text";
    case TEXT_NOT_IN_CODE_PAGE:
        break;
    }
    snprintf(phrase, sizeof phrase, "the key file's first line is not text in code page %u",
             text.page);
    return phrase;
}

// The passphrase: the line exactly, a key file's line as text.
static bool keep_strong_passphrase() {
    if (source != FROM_KEY_FILE) {
        if (line.cut) {
            note_cause(THE_KEY, source == FROM_ARGUMENT
                                    ? "the key argument is longer than 65,536 bytes"
                                    : KEY_TOO_LONG);
            return false;
        }
        keep_passphrase(key_line, line.length);
        return true;
    }
    const KeyText text = key_file_text(key_line, KEY_LINE_MAX);
    const char *why = key_file_refusal(text);
    if (why != nullptr) {
        name_files(options.key_file, nullptr);
        note_cause(INPUT_FILE, why);
        return false;
    }
    keep_passphrase(key_line, text.length);
    return true;
}

// The .kmr key: the line by the key rules, a key file's bytes as they are;
// a line read as UTF-8 for the strong files of the run (typed or the
// argument) in the code page's bytes it would have been.
static bool make_kmr_key(bool from_utf8) {
    LineRead kmr = source == FROM_KEY_FILE ? key_file_line(key_line, KEY_LINE_MAX) : line;
    if (from_utf8 && (typed || source == FROM_ARGUMENT) &&
        (kmr.length = key_in_code_page(key_line, kmr.length, KEY_LINE_MAX, typed)) < 1) {
        note_code_page_refusal();
        return false;
    }
    const int length = key_rule_length(kmr, WORKING_KEY_LEN);
    wipe(key_buf, sizeof key_buf);
    memcpy(key_buf, key_line,
           static_cast<size_t>(kmr.length < WORKING_KEY_LEN ? kmr.length : WORKING_KEY_LEN));
    prepare_working_key(length);
    return true;
}

bool key_ready(KeyUse use, bool twice) {
    if (use.strong)
        keys_as_utf8();
    if (source == FROM_PROMPT) {
        typed = key_is_typed();
        line = prompt_hidden_key(twice, options.quiet, use);
        if (line.length < 1) {
            note_code_page_refusal();
            if (use.strong)
                note_cause(THE_KEY, "the key is empty");
        }
    }
    const bool ready = (source != FROM_PROMPT || line.length > 0) &&
                       (!use.strong || keep_strong_passphrase()) &&
                       (!use.kmr || make_kmr_key(use.strong));
    if (!use.kmr)
        wipe(key_buf, sizeof key_buf);
    wipe(key_line, sizeof key_line);
    forget_key_file();
    return ready;
}
