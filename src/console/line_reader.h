// The key's line, read a byte at a time from a descriptor, never past its
// end: the same standard input may carry the file next (a key piped in
// before the data).
#pragma once

// What one descriptor's reading keeps between its lines: after a carriage
// return one byte is looked at, and waits here, not in a buffer of the
// descriptor, for the next read; a failed read ends the line as the end of
// input does, but what was read is not the key, and its error is kept for
// the cause line.
struct LineReader {
    int fd;
    int looked_at;
    int read_error; // errno of the last line's failed read, or 0
};

// A reader of fd with nothing looked at yet.
LineReader line_reader(int fd);

// Reads one line of reader's descriptor into buffer: the newline's index,
// capacity - 1 when the buffer holds no newline (the rest of the line is
// dropped), or -1 when nothing could be read. A carriage return directly
// before a line feed is dropped.
int read_line(LineReader *reader, char *buffer, int capacity);
