#include <cstring>

#include "../report/cause.h"
#include "base64.h"
#include "damage.h"
#include "input.h"

static AgeSource source;
static unsigned char raw[16384];
static int raw_pos, raw_len;
static bool raw_ended, raw_failed;
static AgeResult failure;

// The armor's state: before its first line, among its lines, after its last
// line of base64 (a short one, or one with padding), past its end line.
enum Armor { UNKNOWN, NONE, BEFORE, LINES, LAST_SEEN, DONE };
static Armor armor;
static unsigned char decoded[48];
static int decoded_pos, decoded_len;
static bool any_line;

static const char BEGIN[] = "-----BEGIN AGE ENCRYPTED FILE-----";
static const char END[] = "-----END AGE ENCRYPTED FILE-----";

void input_start(AgeSource from) {
    source = from;
    raw_pos = raw_len = 0;
    raw_ended = raw_failed = false;
    armor = UNKNOWN;
    decoded_pos = decoded_len = 0;
    any_line = false;
}

AgeResult input_failure() {
    return failure;
}

static int refuse() {
    note_cause(INPUT_FILE, NOT_AGE);
    failure = AGE_FILE_ERROR;
    return INPUT_FAILED;
}

// Reads from the source into bytes: the count, 0 at its end, -1 on a failure;
// an end or a failure met is kept, and the source is not asked again.
static int source_read(unsigned char *bytes, int count) {
    if (raw_ended)
        return 0;
    int got = raw_failed ? -1 : source(bytes, count);
    if (got < 0) {
        raw_failed = true;
        failure = AGE_FAILED;
    } else if (got == 0) {
        raw_ended = true;
    }
    return got;
}

static int raw_byte() {
    if (raw_pos == raw_len) {
        int got = source_read(raw, sizeof raw);
        if (got <= 0)
            return got < 0 ? INPUT_FAILED : INPUT_END;
        raw_pos = 0;
        raw_len = got;
    }
    return raw[raw_pos++];
}

static bool is_space(int c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// One line of the armor without its end (LF or CR LF) into line; its length,
// or INPUT_FAILED: a line too long, or an end of file where a line should be.
// A line the end of file cuts off without its LF is taken, with *cut set: age
// writes the end line's LF, but reads a file without it, and so does this;
// any other line so cut is refused by the caller.
static int armor_line(char *line, int size, bool *cut) {
    int length = 0;
    *cut = false;
    for (;;) {
        int c = raw_byte();
        if (c == INPUT_FAILED)
            return c;
        if (c == INPUT_END && length > 0) {
            *cut = true;
            break;
        }
        if (c == INPUT_END || length == size)
            return refuse();
        if (c == '\n')
            break;
        line[length++] = static_cast<char>(c);
    }
    if (length > 0 && line[length - 1] == '\r')
        length--;
    return length;
}

static bool is(const char *line, int length, const char *text) {
    return length == static_cast<int>(strlen(text)) && memcmp(line, text, length) == 0;
}

// Decodes the armor's next line into decoded: its byte count, 0 past the end
// line (nothing but white space may follow it), or INPUT_FAILED.
static int armor_fill() {
    char line[80];
    int c = 0;
    bool cut;
    if (armor == DONE)
        return 0;
    if (armor == BEFORE) {
        while (is_space(c = raw_byte()))
            ;
        if (c == INPUT_FAILED)
            return c;
        if (c == INPUT_END)
            return refuse();
        raw_pos--; // c came from raw's buffer: it starts the line
        int length = armor_line(line, sizeof line, &cut);
        if (length < 0)
            return length;
        if (cut || !is(line, length, BEGIN))
            return refuse();
        armor = LINES;
    }
    int length = armor_line(line, sizeof line, &cut);
    if (length < 0)
        return length;
    if (is(line, length, END)) { // the one line the end of file may cut
        while (is_space(c = raw_byte()))
            ;
        if (c == INPUT_FAILED)
            return c;
        if (c != INPUT_END || !any_line)
            return refuse();
        armor = DONE;
        return 0;
    }
    if (cut || armor == LAST_SEEN || length == 0 || length > 64)
        return refuse();
    int count = base64_decode(line, length, true, decoded);
    if (count < 0)
        return refuse();
    if (length < 64 || line[length - 1] == '=')
        armor = LAST_SEEN;
    any_line = true;
    decoded_pos = 0;
    decoded_len = count;
    return count;
}

// The file begins with the armor when it begins with white space or a dash,
// which no binary age file does.
static void detect() {
    int c = raw_byte();
    if (c >= 0) {
        raw_pos--;
        armor = is_space(c) || c == '-' ? BEFORE : NONE;
    } else {
        armor = NONE;
    }
}

int input_byte() {
    if (armor == UNKNOWN)
        detect();
    if (armor == NONE)
        return raw_byte();
    while (decoded_pos == decoded_len) {
        int got = armor_fill();
        if (got < 0)
            return got;
        if (got == 0)
            return INPUT_END;
    }
    return decoded[decoded_pos++];
}

int input_read(unsigned char *bytes, int count) {
    if (armor == UNKNOWN)
        detect();
    int done = 0;
    // Whole runs straight from the buffers; byte by byte only across them.
    while (done < count) {
        if (armor == NONE && raw_pos < raw_len) {
            int part = raw_len - raw_pos < count - done ? raw_len - raw_pos : count - done;
            memcpy(bytes + done, raw + raw_pos, part);
            raw_pos += part;
            done += part;
            continue;
        }
        // The payload asks for a whole sealed chunk and the byte past it: read
        // straight into its buffer, one read where the source gives that much,
        // rather than a copy through raw a quarter chunk at a time.
        if (armor == NONE && count - done >= static_cast<int>(sizeof raw)) {
            int got = source_read(bytes + done, count - done);
            if (got < 0)
                return -1;
            if (got == 0)
                break;
            done += got;
            continue;
        }
        if (armor != NONE && decoded_pos < decoded_len) {
            int part =
                decoded_len - decoded_pos < count - done ? decoded_len - decoded_pos : count - done;
            memcpy(bytes + done, decoded + decoded_pos, part);
            decoded_pos += part;
            done += part;
            continue;
        }
        int c = input_byte();
        if (c == INPUT_FAILED)
            return -1;
        if (c == INPUT_END)
            break;
        bytes[done++] = static_cast<unsigned char>(c);
    }
    return done;
}
