/*
 * Reads a key's line one byte at a time, from a descriptor through read_input_byte or from bytes
 * in memory. next_byte first gives back the byte held in looked_at. read_text_char turns a
 * carriage return and line feed into one line feed. read_whole_line fills the buffer and drops the
 * overflow. key_rule_length and read_line apply the key rules. looked_at carries over from one
 * line to the next, so each descriptor needs one LineReader that is used for every line.
 */
#include "line_reader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console_platform.h"

// -2 is kept apart from EOF and from every byte value 0 to 255.
static const int NO_BYTE = -2;

LineReader line_reader(int fd) {
    return LineReader{fd, NO_BYTE, 0, nullptr, 0};
}

LineReader bytes_reader(const unsigned char *bytes, int count) {
    return LineReader{-1, NO_BYTE, 0, bytes, count};
}

static int read_byte(LineReader *reader) {
    if (reader->bytes == nullptr)
        return read_input_byte(reader->fd);
    if (reader->bytes_left == 0)
        return EOF;
    reader->bytes_left--;
    return *reader->bytes++;
}

static int next_byte(LineReader *reader) {
    // A held EOF is returned again without a read.
    int c = reader->looked_at;
    reader->looked_at = NO_BYTE;
    if (c == NO_BYTE)
        c = read_byte(reader);
    if (c == INPUT_FAILED) {
        // errno is copied at once, before any other call can change it, and the failure then ends
        // the line as EOF.
        reader->read_error = errno;
        c = EOF;
    }
    return c;
}

// One character as text: a carriage return directly before a line feed is
// dropped.
static int read_text_char(LineReader *reader) {
    int c = next_byte(reader);
    if (c == '\r') {
        int next = next_byte(reader);
        if (next == '\n')
            return next;
        // A lone carriage return stays in the text, and the byte after it waits here for the next
        // call.
        reader->looked_at = next;
    }
    return c;
}

LineRead read_whole_line(LineReader *reader, unsigned char *buffer, int capacity) {
    reader->read_error = 0;
    LineRead line = {0, false, false};
    bool any = false;
    for (;;) {
        int c = read_text_char(reader);
        if (c == EOF)
            break;
        any = true;
        if (c == '\n') {
            line.ended = true;
            break;
        }
        // For example, with capacity 3 the line "abcde" and a line feed gives abc, length 3, cut
        // and ended.
        if (line.length < capacity)
            buffer[line.length++] = static_cast<unsigned char>(c);
        else
            line.cut = true;
    }
    // A lone line feed sets any, so an empty line gives 0 and only the end of input gives -1.
    if (!any || reader->read_error != 0)
        line.length = -1;
    return line;
}

int key_rule_length(const LineRead &line, int room) {
    if (line.length < 0)
        return -1;
    // For example, with room 32 an ended, uncut line of 5 bytes keeps 5; a cut line, or one with
    // no line feed, keeps 32.
    return line.ended && !line.cut && line.length < room ? line.length : room;
}

// A buffer of one byte holds only the zero: a line read into it is kept
// from nothing, and the end of input there is an empty line.
int read_line(LineReader *reader, char *buffer, int capacity) {
    if (buffer == nullptr || capacity < 1)
        return -1;
    unsigned char *bytes = reinterpret_cast<unsigned char *>(buffer);
    // One byte is held back for the terminating zero.
    const LineRead line = read_whole_line(reader, bytes, capacity - 1);
    const int kept = line.length > 0 ? line.length : 0;
    memset(buffer + kept, 0, static_cast<size_t>(capacity - kept));
    if (line.length < 0)
        return capacity > 1 || reader->read_error != 0 ? -1 : 0;
    return key_rule_length(line, capacity - 1);
}
