// Micro-benchmarks of the cipher core: the passes over one 64 KiB block (bytes
// per second) and the making of the working key (time per key).
#include <cstring>

#include <benchmark/benchmark.h>

#include "cipher/cipher.h"

// A working key ring and a block of arbitrary bytes, as in the file pass.
static void fill_buffers() {
    for (int i = 0; i < KEY_BUF_SIZE; i++)
        key_buf[i] = static_cast<unsigned char>(i * 151 + 7);
    key_buf[WORKING_KEY_LEN] = 0;
    for (int i = 0; i < CHUNK_SIZE; i++)
        data_buf[i] = static_cast<unsigned char>(i * 37 + (i >> 9));
}

// One pass over a 64 KiB block. The block starts at the ring position the
// previous block left, as the stream does, so the runs between ring ends vary
// from block to block.
static void BM_Pass(benchmark::State &state, int (*pass)(int, int, int)) {
    fill_buffers();
    int pos = 0;
    for (auto _ : state) {
        pos = pass(CHUNK_SIZE, pos, WORKING_KEY_LEN);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * CHUNK_SIZE);
}
BENCHMARK_CAPTURE(BM_Pass, add, add_pass);
BENCHMARK_CAPTURE(BM_Pass, subtract, subtract_pass);

// The whole key step of a run: the pad copied, the key ring added onto it, copied
// into key_buf.
static void BM_PrepareWorkingKey(benchmark::State &state) {
    static const char key[] = "a key of some length";
    const int key_len = static_cast<int>(sizeof key - 1);
    for (auto _ : state) {
        memset(key_buf, 0, KEY_BUF_SIZE);
        memcpy(key_buf, key, key_len);
        prepare_working_key(key_len);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PrepareWorkingKey)->Unit(benchmark::kMicrosecond);
