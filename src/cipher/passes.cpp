#include "cipher.h"

// The ring is walked in runs that end at the ring's end or the block's end, so
// each run is a plain loop over two contiguous arrays that the compiler vectorises.

static int run_length(int left, int ring_pos, int limit) {
    int to_ring_end = limit + 1 - ring_pos;
    return left < to_ring_end ? left : to_ring_end;
}

static int next_position(int ring_pos, int run, int limit) {
    ring_pos += run;
    return ring_pos > limit ? 0 : ring_pos;
}

int add_pass(int length, int ring_pos, int limit) {
    for (int i = 0; i < length;) {
        int run = run_length(length - i, ring_pos, limit);
        for (int k = 0; k < run; k++)
            data_buf[i + k] = static_cast<unsigned char>(data_buf[i + k] + key_buf[ring_pos + k]);
        i += run;
        ring_pos = next_position(ring_pos, run, limit);
    }
    return ring_pos;
}

int subtract_pass(int length, int ring_pos, int limit) {
    for (int i = 0; i < length;) {
        int run = run_length(length - i, ring_pos, limit);
        for (int k = 0; k < run; k++)
            data_buf[i + k] = static_cast<unsigned char>(data_buf[i + k] - key_buf[ring_pos + k]);
        i += run;
        ring_pos = next_position(ring_pos, run, limit);
    }
    return ring_pos;
}
