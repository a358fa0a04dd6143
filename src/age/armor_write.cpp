// The armor written around a file, as age -a writes it (strict PEM): the
// reader in input.cpp takes nothing else.
#include <cstring>

#include "age.h"
#include "base64.h"

static const char BEGIN[] = "-----BEGIN AGE ENCRYPTED FILE-----\n";
static const char END[] = "-----END AGE ENCRYPTED FILE-----\n";

// A line holds 48 bytes; the bytes of a line not yet full wait here.
constexpr int LINE_BYTES = 48;
static unsigned char waiting[LINE_BYTES];
static int waiting_count;
static char text_out[(AGE_ARMOR_BLOCK / LINE_BYTES + 2) * 65 + sizeof END];

void age_armor_start(const char **text, int *length) {
    waiting_count = 0;
    *text = BEGIN;
    *length = static_cast<int>(sizeof BEGIN - 1);
}

// One line of base64 with its padding, and its LF.
static int put_line(int at, const unsigned char *bytes, int count) {
    int chars = base64_encode(bytes, count, text_out + at);
    for (; chars % 4 != 0; chars++)
        text_out[at + chars] = '=';
    at += chars;
    text_out[at++] = '\n';
    return at;
}

bool age_armor_next(const unsigned char *bytes, int count, const char **text, int *length) {
    *text = text_out;
    *length = 0;
    if (count < 0 || count > AGE_ARMOR_BLOCK)
        return false;
    int at = 0;
    while (count > 0) {
        int part = count < LINE_BYTES - waiting_count ? count : LINE_BYTES - waiting_count;
        memcpy(waiting + waiting_count, bytes, part);
        waiting_count += part;
        bytes += part;
        count -= part;
        if (waiting_count == LINE_BYTES) {
            at = put_line(at, waiting, LINE_BYTES);
            waiting_count = 0;
        }
    }
    *length = at;
    return true;
}

void age_armor_end(const char **text, int *length) {
    int at = waiting_count > 0 ? put_line(0, waiting, waiting_count) : 0;
    waiting_count = 0;
    memcpy(text_out + at, END, sizeof END - 1);
    *text = text_out;
    *length = at + static_cast<int>(sizeof END - 1);
}
