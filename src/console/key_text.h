// A key file's first line as text, for the strong format's passphrase, as
// people save key files: UTF-8, with or without its byte-order mark; UTF-16
// with its mark, either byte order (Notepad's "Unicode"); and on Windows a
// line that is not UTF-8 in the console's code page, as cmd's echo writes
// it. The passphrase is the line's UTF-8, as the age program reads it.
#pragma once

enum KeyTextResult {
    TEXT_READ,
    TEXT_TOO_LONG,         // more than the buffer's capacity in UTF-8
    TEXT_NOT_UTF8,         // not UTF-8, and no code page to read it in
    TEXT_NOT_UTF16,        // half a unit, or half of a surrogate pair
    TEXT_NOT_IN_CODE_PAGE, // not UTF-8, nor text in the code page
};

struct KeyText {
    KeyTextResult result;
    int length;    // the line's UTF-8 bytes, when read
    unsigned page; // the code page it was read in or refused by; 0 for none
};

// The first line of a file's first count bytes, which hold its line feed
// when it has one (cut: the line went on past them), into out as UTF-8, at
// most capacity bytes. The line ends at its line feed, a carriage return
// directly before it dropped.
KeyText key_text_line(const unsigned char *bytes, int count, bool cut, unsigned char *out,
                      int capacity);

// Whether count bytes are UTF-8: no overlong form, no surrogate, nothing
// past U+10FFFF.
bool is_utf8(const unsigned char *bytes, int count);
