// The key's line, read a byte at a time from a descriptor, never past its
// end: the same standard input may carry the file next (a key piped in
// before the data).
#pragma once

// What one descriptor's reading keeps between its lines: after a carriage
// return one byte is looked at, and waits here, not in a buffer of the
// descriptor, for the next read; a failed read ends the line as the end of
// input does, but what was read is not the key, and its error is kept for
// the cause line. A reader of bytes in memory reads them as a descriptor
// holding them would be read.
struct LineReader {
    int fd;
    int looked_at;
    int read_error;             // errno of the last line's failed read, or 0
    const unsigned char *bytes; // the bytes left to read, when in memory
    int bytes_left;
};

// A reader of fd with nothing looked at yet.
LineReader line_reader(int fd);
// A reader of count bytes in memory.
LineReader bytes_reader(const unsigned char *bytes, int count);

// One line as it was read: its length in the buffer (-1 when nothing could
// be read: the end of input, or a failed read), whether a line feed ended
// it, and whether bytes past the buffer's capacity were dropped.
struct LineRead {
    int length;
    bool ended;
    bool cut;
};

// Reads one line of reader's descriptor into buffer, at most capacity bytes
// and nothing after them, the rest of the line read and dropped. A carriage
// return directly before a line feed is dropped.
LineRead read_whole_line(LineReader *reader, unsigned char *buffer, int capacity);

// The key rules: the length a line read keeps in a buffer of room bytes and
// a zero, its own when a line feed ended it within room, room otherwise (a
// line cut, or one the end of input ended, the bytes after it zeros); -1
// when nothing was read.
int key_rule_length(const LineRead &line, int room);

// Reads one line of reader's descriptor into buffer by the key rules: the
// newline's index, capacity - 1 when the buffer holds no newline (the rest of
// the line is dropped, zeros after what it holds), or -1 when nothing could
// be read.
int read_line(LineReader *reader, char *buffer, int capacity);
