/*
 * Encodes bytes as base64 without padding and decodes it back, refusing any text that is not its
 * bytes' one canonical form. Encoding packs up to three bytes into a 24-bit group; decoding strips
 * padding when asked, checks the length, then takes in six bits at a time and gives out a byte
 * whenever eight are held.
 */
#include "base64.h"

static const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64_encode(const unsigned char *bytes, int count, char *text) {
    int length = 0;
    for (int i = 0; i < count; i += 3) {
        unsigned group = bytes[i] << 16;
        if (i + 1 < count)
            group |= bytes[i + 1] << 8;
        if (i + 2 < count)
            group |= bytes[i + 2];
        // A last group of one byte gives 2 characters, of two bytes 3: count 4 gives 4 for the
        // first three bytes and 2 for the last, 6 in all.
        int chars = count - i >= 3 ? 4 : count - i + 1;
        for (int c = 0; c < chars; c++)
            text[length++] = ALPHABET[(group >> (18 - 6 * c)) & 63];
    }
    return length;
}

static int value_of(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

int base64_decoded_length(int length) {
    // A remainder of 2 or 3 characters holds 1 or 2 bytes; a remainder of 1 holds only 6 bits, no
    // byte. Length 6 gives 3 + 1 = 4.
    return length % 4 == 1 ? -1 : length / 4 * 3 + (length % 4 == 0 ? 0 : length % 4 - 1);
}

int base64_decode(const char *text, int length, bool padded, unsigned char *bytes) {
    if (padded) {
        if (length % 4 != 0)
            return -1;
        for (int pad = 0; pad < 2 && length > 0 && text[length - 1] == '='; pad++)
            length--;
    }
    int count = base64_decoded_length(length);
    if (count < 0)
        return -1;
    unsigned bits = 0;
    int held = 0, out = 0;
    for (int i = 0; i < length; i++) {
        int value = value_of(text[i]);
        if (value < 0)
            return -1;
        // At most 13 bits are ever held (7 left over plus 6 new), so the 16-bit mask drops none
        // still needed.
        bits = (bits << 6 | value) & 0xFFFF;
        held += 6;
        if (held >= 8) {
            held -= 8;
            bytes[out++] = static_cast<unsigned char>(bits >> held);
        }
    }
    // What the last character holds beyond the bytes must be zero bits: one
    // text for each byte string.
    return (bits & ((1u << held) - 1)) == 0 ? count : -1;
}
