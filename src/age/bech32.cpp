/*
 * Bech32 text for age's keys. Encoding writes the human-readable part in lower case, the
 * separator, each value through the character set and six checksum characters, then turns all of
 * it to upper case on request. Decoding checks the characters and their case, finds the last
 * separator and runs the same checksum over everything after it, keeping only the values before
 * the checksum. step is the checksum's BCH step and hrp_check its seed. The two converters regroup
 * bytes and 5-bit values through a small bit buffer.
 */
#include <cstdint>
#include <cstring>

#include "bech32.h"

static const char CHARSET[] = "qpzry9x8gf2tvdw0s3jn54khce6mua7l";

static char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
static char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// BIP 173's checksum: a BCH code over the expanded human-readable part and
// the data's values.
static uint32_t step(uint32_t check, unsigned value) {
    static const uint32_t GENERATOR[5] = {0x3b6a57b2, 0x26508e6d, 0x1ea119fa, 0x3d4233dd,
                                          0x2a1462b3};
    // The five bits shifted out of the 30-bit state choose which generator terms are folded back
    // in.
    uint32_t top = check >> 25;
    check = (check & 0x1ffffff) << 5 ^ value;
    for (int i = 0; i < 5; i++)
        if ((top >> i) & 1)
            check ^= GENERATOR[i];
    return check;
}

// The checksum's state after the human-readable part (in lower case): its
// characters' high bits, a zero, then their low five bits.
static uint32_t hrp_check(const char *hrp, int length) {
    uint32_t check = 1;
    for (int i = 0; i < length; i++)
        check = step(check, static_cast<unsigned char>(lower(hrp[i])) >> 5);
    check = step(check, 0);
    for (int i = 0; i < length; i++)
        check = step(check, static_cast<unsigned char>(lower(hrp[i])) & 31);
    return check;
}

int bech32_encode(const char *hrp, const unsigned char *values, int count, bool in_upper,
                  char *text) {
    const int hrp_length = static_cast<int>(strlen(hrp));
    uint32_t check = hrp_check(hrp, hrp_length);
    int at = 0;
    for (int i = 0; i < hrp_length; i++)
        text[at++] = lower(hrp[i]);
    text[at++] = '1';
    for (int i = 0; i < count; i++) {
        check = step(check, values[i]);
        text[at++] = CHARSET[values[i] & 31];
    }
    // Six zero values make room for the checksum. The xor with 1 makes the state come out as
    // exactly 1 once a decoder has also fed the checksum in.
    for (int i = 0; i < 6; i++)
        check = step(check, 0);
    check ^= 1;
    for (int i = 0; i < 6; i++)
        text[at++] = CHARSET[(check >> (5 * (5 - i))) & 31];
    if (in_upper)
        for (int i = 0; i < at; i++)
            text[i] = upper(text[i]);
    return at;
}

static int value_of(char c) {
    // A zero byte is refused before strchr, which would otherwise match the set's terminating
    // zero.
    const char *found = c == 0 ? nullptr : strchr(CHARSET, lower(c));
    return found == nullptr ? -1 : static_cast<int>(found - CHARSET);
}

int bech32_decode(const char *text, int length, int *hrp_length, unsigned char *values, int size) {
    bool has_lower = false, has_upper = false;
    int separator = -1;
    for (int i = 0; i < length; i++) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 33 || c > 126)
            return -1;
        has_lower |= c >= 'a' && c <= 'z';
        has_upper |= c >= 'A' && c <= 'Z';
        // The last '1' is the separator: the human-readable part may hold a '1', but the data set
        // has none.
        if (c == '1')
            separator = i;
    }
    if (has_lower && has_upper)
        return -1;
    if (separator < 1 || length - separator - 1 < 6)
        return -1;
    const int count = length - separator - 1 - 6;
    if (count > size)
        return -1;
    // The data and its six checksum characters go through the checksum alike; only the values
    // before the checksum are stored.
    uint32_t check = hrp_check(text, separator);
    for (int i = separator + 1; i < length; i++) {
        const int value = value_of(text[i]);
        if (value < 0)
            return -1;
        check = step(check, static_cast<unsigned>(value));
        if (i - separator - 1 < count)
            values[i - separator - 1] = static_cast<unsigned char>(value);
    }
    if (check != 1)
        return -1;
    *hrp_length = separator;
    return count;
}

int bech32_from_bytes(const unsigned char *bytes, int count, unsigned char *values) {
    unsigned bits = 0;
    int held = 0, out = 0;
    for (int i = 0; i < count; i++) {
        // Twelve bits are enough: at most 4 stay held before a byte adds 8.
        bits = (bits << 8 | bytes[i]) & 0xFFF;
        held += 8;
        while (held >= 5) {
            held -= 5;
            values[out++] = static_cast<unsigned char>((bits >> held) & 31);
        }
    }
    // For example, 32 bytes make 256 bits: 51 values with 1 bit over, padded into a 52nd value.
    if (held > 0)
        values[out++] = static_cast<unsigned char>((bits << (5 - held)) & 31);
    return out;
}

int bech32_to_bytes(const unsigned char *values, int count, unsigned char *bytes) {
    unsigned bits = 0;
    int held = 0, out = 0;
    for (int i = 0; i < count; i++) {
        // Thirteen bits are enough: at most 7 stay held before a value adds 5.
        bits = (bits << 5 | values[i]) & 0x1FFF;
        held += 5;
        if (held >= 8) {
            held -= 8;
            bytes[out++] = static_cast<unsigned char>((bits >> held) & 0xFF);
        }
    }
    // One text for each byte string: at most four bits over, all zero.
    const bool padding_good = held <= 4 && (bits & ((1u << held) - 1)) == 0;
    // For example, 52 values make 260 bits: 32 bytes with 4 bits over, which must all be zero.
    return padding_good ? out : -1;
}
