/*
 * Turns a key file's first line into the UTF-8 of a passphrase. key_text_line picks a reader by
 * the byte-order mark. utf16_line finds the line feed unit, joins surrogate pairs and writes each
 * code point through put_utf8. byte_line keeps a line that is valid UTF-8 as it is, and otherwise
 * hands it to code_page_line_to_utf8, unless the UTF-8 mark was present. Each result carries its
 * KeyTextResult and the code page used or refused.
 */
#include "key_text.h"

#include <cstring>

#include "../system/code_page.h"

// The byte-order marks.
static const unsigned char UTF8_MARK[] = {0xEF, 0xBB, 0xBF};
// The marks in file order: FF FE starts a little-endian file and FE FF a big-endian one.
static const unsigned char UTF16LE_MARK[] = {0xFF, 0xFE};
static const unsigned char UTF16BE_MARK[] = {0xFE, 0xFF};

static bool begins_with(const unsigned char *bytes, int count, const unsigned char *mark,
                        int mark_size) {
    return count >= mark_size && memcmp(bytes, mark, static_cast<size_t>(mark_size)) == 0;
}

// The length of a sequence that begins with lead and goes on with bytes, or
// 0 when it is not UTF-8's.
static int sequence_length(const unsigned char *bytes, int left) {
    const unsigned char lead = bytes[0];
    // Leads C0 and C1 could only start overlong two-byte forms, and leads from F5 up could only
    // start code points past U+10FFFF. A continuation byte (80 to BF) as a lead also gives 0.
    int length = lead < 0x80                    ? 1
                 : lead >= 0xC2 && lead <= 0xDF ? 2
                 : lead >= 0xE0 && lead <= 0xEF ? 3
                 : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                : 0;
    if (length == 0 || length > left)
        return 0;
    for (int i = 1; i < length; i++)
        if ((bytes[i] & 0xC0) != 0x80)
            return 0;
    // what the lead byte alone cannot rule out: overlong forms, surrogates,
    // and code points past U+10FFFF
    const unsigned char second = length > 1 ? bytes[1] : 0;
    // E0 80 80 would be an overlong zero, ED A0 80 is the surrogate U+D800, F0 80 80 80 is
    // overlong, and F4 90 80 80 is U+110000. All four are rejected here.
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90))
        return 0;
    return length;
}

bool is_utf8(const unsigned char *bytes, int count) {
    // The bytes are walked sequence by sequence, so a count of 0 is UTF-8 and an empty line
    // passes.
    for (int at = 0; at < count;) {
        int length = sequence_length(bytes + at, count - at);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

// A code point's UTF-8 into out at *at; false when it does not fit.
static bool put_utf8(unsigned code, unsigned char *out, int capacity, int *at) {
    unsigned char bytes[4];
    int length;
    // For example, U+00E9 takes the two-byte branch: 0xC0 | (0xE9 >> 6) gives C3, and 0x80 | (0xE9
    // & 0x3F) gives A9.
    if (code < 0x80) {
        bytes[0] = static_cast<unsigned char>(code);
        length = 1;
    } else if (code < 0x800) {
        bytes[0] = static_cast<unsigned char>(0xC0 | code >> 6);
        bytes[1] = static_cast<unsigned char>(0x80 | (code & 0x3F));
        length = 2;
    } else if (code < 0x10000) {
        bytes[0] = static_cast<unsigned char>(0xE0 | code >> 12);
        bytes[1] = static_cast<unsigned char>(0x80 | (code >> 6 & 0x3F));
        bytes[2] = static_cast<unsigned char>(0x80 | (code & 0x3F));
        length = 3;
    } else {
        bytes[0] = static_cast<unsigned char>(0xF0 | code >> 18);
        bytes[1] = static_cast<unsigned char>(0x80 | (code >> 12 & 0x3F));
        bytes[2] = static_cast<unsigned char>(0x80 | (code >> 6 & 0x3F));
        bytes[3] = static_cast<unsigned char>(0x80 | (code & 0x3F));
        length = 4;
    }
    // On overflow nothing is written and *at stays where it was.
    if (length > capacity - *at)
        return false;
    memcpy(out + *at, bytes, static_cast<size_t>(length));
    *at += length;
    return true;
}

static KeyText utf16_line(const unsigned char *bytes, int count, bool big, unsigned char *out,
                          int capacity) {
    auto unit = [&](int i) {
        const unsigned first = bytes[2 * i], second = bytes[2 * i + 1];
        // In the big-endian order the first byte is the high one, so the bytes 00 0A form a line
        // feed; in the little-endian order 0A 00 does.
        return big ? first << 8 | second : second << 8 | first;
    };
    const int units = count / 2;
    int end = 0;
    while (end < units && unit(end) != '\n')
        end++;
    // A trailing odd byte is an error only when no line feed came before it; bytes past the line
    // are not looked at.
    if (end == units && count % 2 != 0)
        return {TEXT_NOT_UTF16, 0, 0}; // a file that ends in half a unit
    // A carriage return is dropped only when a line feed ends the line, the same rule byte_line
    // keeps.
    if (end < units && end > 0 && unit(end - 1) == '\r')
        end--;
    int length = 0;
    for (int i = 0; i < end; i++) {
        unsigned code = unit(i);
        if (code >= 0xDC00 && code <= 0xDFFF)
            return {TEXT_NOT_UTF16, 0, 0};
        if (code >= 0xD800 && code <= 0xDBFF) {
            // A high surrogate at the line's end has no partner, so it gets 0 here and fails the
            // check.
            const unsigned low = i + 1 < end ? unit(i + 1) : 0;
            if (low < 0xDC00 || low > 0xDFFF)
                return {TEXT_NOT_UTF16, 0, 0};
            // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200, which is U+1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            i++;
        }
        if (!put_utf8(code, out, capacity, &length))
            return {TEXT_TOO_LONG, 0, 0};
    }
    return {TEXT_READ, length, 0};
}

// A line of single bytes: UTF-8 as it is; any other in the console's code
// page where there is one (Windows).
static KeyText byte_line(const unsigned char *bytes, int count, bool marked, unsigned char *out,
                         int capacity) {
    const unsigned char *newline =
        static_cast<const unsigned char *>(memchr(bytes, '\n', static_cast<size_t>(count)));
    int end = newline != nullptr ? static_cast<int>(newline - bytes) : count;
    if (newline != nullptr && end > 0 && bytes[end - 1] == '\r')
        end--;
    // Only the line itself is checked; any bytes after its line feed do not matter.
    if (is_utf8(bytes, end)) {
        if (end > capacity)
            return {TEXT_TOO_LONG, 0, 0};
        memcpy(out, bytes, static_cast<size_t>(end));
        return {TEXT_READ, end, 0};
    }
    if (marked) // it said it was UTF-8
        return {TEXT_NOT_UTF8, 0, 0};
    unsigned page = 0;
    // The branches below read the result as follows: -2 is too long, any other negative is
    // refused, and page 0 means there was no code page to try.
    int length = code_page_line_to_utf8(bytes, end, out, capacity, &page);
    if (length >= 0)
        return {TEXT_READ, length, page};
    if (length == -2)
        return {TEXT_TOO_LONG, 0, page};
    return {page != 0 ? TEXT_NOT_IN_CODE_PAGE : TEXT_NOT_UTF8, 0, page};
}

KeyText key_text_line(const unsigned char *bytes, int count, bool cut, unsigned char *out,
                      int capacity) {
    // A cut line is too long whatever its encoding, and it is refused before any mark is read.
    if (cut)
        return {TEXT_TOO_LONG, 0, 0};
    if (begins_with(bytes, count, UTF16LE_MARK, 2) || begins_with(bytes, count, UTF16BE_MARK, 2))
        return utf16_line(bytes + 2, count - 2, bytes[0] == 0xFE, out, capacity);
    if (begins_with(bytes, count, UTF8_MARK, 3))
        return byte_line(bytes + 3, count - 3, true, out, capacity);
    return byte_line(bytes, count, false, out, capacity);
}
