#include "../cipher/cipher.h"
#include "app.h"
#include "files.h"
#include "progress.h"

// Reads count bytes in full; false on an error or an early end of the input.
static bool read_block(int count) {
    for (int done = 0; done < count;) {
        int got = file_read(in_fd, data_buf + done, count - done);
        if (got <= 0) {
            note_cause(INPUT_FILE, got == 0 ? "the input ended before its length" : nullptr);
            return false;
        }
        done += got;
    }
    return true;
}

bool write_block(int fd, int count) {
    for (int done = 0; done < count;) {
        int put = file_write(fd, data_buf + done, count - done);
        if (put <= 0) {
            note_cause(OUTPUT_FILE, put == 0 ? "the output took no more bytes" : nullptr);
            return false;
        }
        done += put;
    }
    return true;
}

// The next block: of a known length, exactly the bytes still due (an early
// end is an error); of an unknown one, whatever one read brings, 0 at the end.
static int next_block(bool length_known, int64_t remaining) {
    if (length_known) {
        int block = remaining < CHUNK_SIZE ? static_cast<int>(remaining) : CHUNK_SIZE;
        return read_block(block) ? block : -1;
    }
    int got = file_read(in_fd, data_buf, CHUNK_SIZE);
    if (got < 0)
        note_cause(INPUT_FILE);
    return got;
}

void stream_file(Direction direction) {
    int64_t remaining = file_length(in_fd);
    if (remaining < 0) {
        note_cause(INPUT_FILE);
        fail_exit("Read error in the file.\n", 3);
    }
    const bool length_known = remaining > 0;
    progress_start(remaining);
    int ring_pos = 0;
    while (!length_known || remaining > 0) {
        int block = next_block(length_known, remaining);
        if (block < 0)
            fail_exit("Read error in the file.\n", 3);
        if (block == 0)
            break;
        if (direction == DECRYPT)
            ring_pos = subtract_pass(block, ring_pos, WORKING_KEY_LEN);
        else
            ring_pos = add_pass(block, ring_pos, WORKING_KEY_LEN);
        if (!write_block(out_fd, block))
            fail_exit("Error writing the file.\n", 3);
        remaining -= block;
        progress_update(block);
    }
}
