#include "stream.h"

#include <algorithm>

#include "../cipher/cipher.h"
#include "../output/output.h"
#include "../report/cause.h"
#include "../report/progress.h"
#include "../system/files.h"
#include "end.h"
#include "plan.h"

// Reads count bytes in full; false on an error or an early end of the input.
static bool read_block(int count) {
    for (int done = 0; done < count;) {
        int got = input_file_read(data_buf + done, count - done);
        if (got <= 0) {
            note_cause(INPUT_FILE, got == 0 ? "the input ended before its length" : nullptr);
            return false;
        }
        done += got;
    }
    return true;
}

// The next block: of a known length, exactly the bytes still due (an early
// end is an error); of an unknown one, whatever one read brings, or as many
// reads as bring least bytes, 0 at the end.
static int next_block(bool length_known, int64_t remaining, int least) {
    if (length_known) {
        int block = remaining < CHUNK_SIZE ? static_cast<int>(remaining) : CHUNK_SIZE;
        return read_block(block) ? block : -1;
    }
    int done = 0;
    do {
        int got = input_file_read(data_buf + done, CHUNK_SIZE - done);
        if (got < 0) {
            note_cause(INPUT_FILE);
            return -1;
        }
        if (got == 0)
            break;
        done += got;
    } while (done < least);
    return done;
}

StreamEnd stream_file(Direction direction, int check_needs, FirstBlockCheck check) {
    int64_t remaining = file_length(in_fd);
    if (remaining < 0) {
        note_cause(INPUT_FILE);
        return READ_FAILED;
    }
    const int64_t length = remaining;
    const bool length_known = remaining > 0;
    // the bytes the first block must hold to be judged; 0 once it is
    int to_judge = direction == DECRYPT ? std::min(check_needs, CHUNK_SIZE) : 0;
    progress_start(remaining);
    int ring_pos = 0;
    while (!length_known || remaining > 0) {
        int block = next_block(length_known, remaining, to_judge);
        if (block < 0)
            return READ_FAILED;
        if (block == 0)
            break;
        if (direction == DECRYPT) {
            ring_pos = subtract_pass(block, ring_pos, WORKING_KEY_LEN);
            // fewer bytes than asked for are the whole input
            if (to_judge > 0 && !check(data_buf, block, block < to_judge ? block : length))
                return NOT_WRITTEN;
        } else {
            ring_pos = add_pass(block, ring_pos, WORKING_KEY_LEN);
        }
        to_judge = 0;
        if (!output_write(data_buf, block))
            return WRITE_FAILED;
        remaining -= block;
        progress_update(block);
    }
    return STREAMED;
}
