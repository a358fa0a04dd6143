#include "line_reader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console_platform.h"

static const int NO_BYTE = -2;

LineReader line_reader(int fd) {
    return LineReader{fd, NO_BYTE, 0};
}

static int next_byte(LineReader *reader) {
    int c = reader->looked_at;
    reader->looked_at = NO_BYTE;
    if (c == NO_BYTE)
        c = read_input_byte(reader->fd);
    if (c == INPUT_FAILED) {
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
        reader->looked_at = next;
    }
    return c;
}

static void discard_rest_of_line(LineReader *reader) {
    int c;
    do
        c = next_byte(reader);
    while (c != '\n' && c != EOF);
}

int read_line(LineReader *reader, char *buffer, int capacity) {
    if (buffer == nullptr || capacity < 1)
        return -1;
    reader->read_error = 0;
    int count = 0;
    bool at_end = false;
    while (count < capacity - 1) {
        int c = read_text_char(reader);
        if (c == EOF) {
            at_end = true;
            break;
        }
        buffer[count++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    if ((count == 0 && capacity > 1) || (at_end && reader->read_error != 0))
        return -1;
    buffer[count] = '\0';
    // The whole buffer is searched: zero bytes typed inside the line count.
    char *newline = static_cast<char *>(memchr(buffer, '\n', capacity));
    if (newline != nullptr) {
        *newline = '\0';
        return static_cast<int>(newline - buffer);
    }
    if (!at_end)
        discard_rest_of_line(reader);
    return reader->read_error != 0 ? -1 : capacity - 1;
}
