// The key file's first line, read once as bytes: the .kmr format takes them
// by the rules of a piped key, the strong format as text.
#include <cstdio>

#include "../cipher/cipher.h"
#include "../report/cause.h"
#include "console.h"
#include "console_platform.h"

// A UTF-16 line of KEY_LINE_MAX units and its mark and line end; a longer
// line is read to its end and dropped (cut), no passphrase.
static unsigned char key_file_bytes[2 * KEY_LINE_MAX + 8];
static int byte_count = 0;
static bool bytes_cut = false;

void forget_key_file() {
    wipe(key_file_bytes, sizeof key_file_bytes);
    byte_count = 0;
    bytes_cut = false;
}

// A file that begins with UTF-16's byte-order mark ends its line with the
// unit of a line feed, two bytes at an even place; any other with the byte.
bool read_key_file(int fd) {
    wipe_with_secrets(key_file_bytes, sizeof key_file_bytes);
    forget_key_file();
    bool utf16 = false, big_endian = false;
    int previous = EOF;
    for (long place = 1;; place++) {
        int c = read_input_byte(fd);
        if (c == INPUT_FAILED) {
            note_cause(INPUT_FILE);
            forget_key_file();
            return false;
        }
        if (c == EOF)
            return true;
        if (byte_count < static_cast<int>(sizeof key_file_bytes))
            key_file_bytes[byte_count++] = static_cast<unsigned char>(c);
        else
            bytes_cut = true;
        if (place == 2 && ((previous == 0xFF && c == 0xFE) || (previous == 0xFE && c == 0xFF))) {
            utf16 = true;
            big_endian = previous == 0xFE;
        }
        const bool unit_end =
            place % 2 == 0 && place > 2 &&
            (big_endian ? previous == 0 && c == '\n' : previous == '\n' && c == 0);
        if (utf16 ? unit_end : c == '\n')
            return true;
        previous = c;
    }
}

LineRead key_file_line(unsigned char *buffer, int capacity) {
    LineReader reader = bytes_reader(key_file_bytes, byte_count);
    LineRead line = read_whole_line(&reader, buffer, capacity);
    line.cut = line.cut || (bytes_cut && !line.ended);
    return line;
}

KeyText key_file_text(unsigned char *buffer, int capacity) {
    return key_text_line(key_file_bytes, byte_count, bytes_cut, buffer, capacity);
}
