#include <benchmark/benchmark.h>

#include "cipher/cipher.h"

static void BM_AddPass(benchmark::State &state) {
    int pos = 0;
    for (auto _ : state) {
        pos = add_pass(CHUNK_SIZE, pos, WORKING_KEY_LEN);
        benchmark::DoNotOptimize(data_buf);
    }
    state.SetBytesProcessed(state.iterations() * CHUNK_SIZE);
}
BENCHMARK(BM_AddPass);

static void BM_SubtractPass(benchmark::State &state) {
    int pos = 0;
    for (auto _ : state) {
        pos = subtract_pass(CHUNK_SIZE, pos, WORKING_KEY_LEN);
        benchmark::DoNotOptimize(data_buf);
    }
    state.SetBytesProcessed(state.iterations() * CHUNK_SIZE);
}
BENCHMARK(BM_SubtractPass);

static void BM_DigitPad(benchmark::State &state) {
    unsigned char pad[WORKING_KEY_LEN];
    for (auto _ : state) {
        make_digit_pad(pad, WORKING_KEY_LEN);
        benchmark::DoNotOptimize(pad);
    }
}
BENCHMARK(BM_DigitPad)->Unit(benchmark::kMillisecond);
