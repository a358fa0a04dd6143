#include "stream.h"
#include "../cipher/cipher.h"
#include "../output/output.h"
#include "../report/cause.h"
#include "../report/progress.h"
#include "../system/files.h"
#include "end.h"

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

StreamEnd stream_file(Direction direction, FirstBlockCheck check) {
    int64_t remaining = file_length(in_fd);
    if (remaining < 0) {
        note_cause(INPUT_FILE);
        return READ_FAILED;
    }
    const int64_t length = remaining;
    const bool length_known = remaining > 0;
    bool first = true;
    progress_start(remaining);
    int ring_pos = 0;
    while (!length_known || remaining > 0) {
        int block = next_block(length_known, remaining);
        if (block < 0)
            return READ_FAILED;
        if (block == 0)
            break;
        if (direction == DECRYPT) {
            ring_pos = subtract_pass(block, ring_pos, WORKING_KEY_LEN);
            if (first && !check(data_buf, block, length))
                return NOT_WRITTEN;
        } else {
            ring_pos = add_pass(block, ring_pos, WORKING_KEY_LEN);
        }
        first = false;
        if (!output_write(data_buf, block))
            return WRITE_FAILED;
        remaining -= block;
        progress_update(block);
    }
    return STREAMED;
}
