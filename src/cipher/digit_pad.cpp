// The digit pad: a mixed-radix spigot that yields four decimal digits per pass.
// With these constants the pad is the leading decimal digits of pi.
#include <cstdint>
#include <cstdlib>

#include "cipher.h"

static const int PAD_START = 2000;     // S: starting value of every cell
static const double PAD_FACTOR = 3.5;  // F: cells per digit
static const int PAD_STEP = 14;        // K: cells dropped after each pass
static const int PAD_RADIX = 10000;    // four digits per pass
static const int PASSES_PER_SWEEP = 4; // passes interleaved in one sweep

// Division by the fixed divisor 2b - 1 of cell b, as a multiply and a shift:
// exact for every dividend below 2^31.
struct Reciprocal {
    uint32_t multiplier;
    uint32_t shift;
};

static Reciprocal reciprocal_of(uint32_t divisor) {
    uint32_t bits = 0;
    while ((uint64_t{1} << bits) < divisor)
        bits++;
    uint32_t shift = 31 + bits;
    uint64_t multiplier = ((uint64_t{1} << shift) + divisor - 1) / divisor;
    return {static_cast<uint32_t>(multiplier), shift};
}

struct Pad {
    int32_t *cell;
    Reciprocal *recip;
};

// One pass's step at cell b: carry d in, digit remainder left in the cell,
// carry for cell b - 1 out.
static inline int32_t step(const Pad &pad, int b, int32_t d) {
    uint32_t n = static_cast<uint32_t>(d + pad.cell[b] * PAD_RADIX);
    const Reciprocal r = pad.recip[b];
    uint32_t q = static_cast<uint32_t>((uint64_t{n} * r.multiplier) >> r.shift);
    pad.cell[b] = static_cast<int32_t>(n - q * static_cast<uint32_t>(2 * b - 1));
    return b > 1 ? static_cast<int32_t>(q) * (b - 1) : static_cast<int32_t>(q);
}

// Runs `count` consecutive passes, the first from cell `top`, each next one
// PAD_STEP cells lower. Pass p+1 reads cell b only after pass p has written it,
// so the passes' independent carry chains overlap.
static void sweep(const Pad &pad, int top, int count, int32_t *carry) {
    for (int p = 0; p < count; p++)
        carry[p] = 0;
    int b = top;
    for (int active = 1; active < count; active++)
        for (int low = top - PAD_STEP * active; b > low; b--)
            for (int p = 0; p < active; p++)
                carry[p] = step(pad, b, carry[p]);
    if (count == PASSES_PER_SWEEP) {
        for (; b >= 1; b--)
            for (int p = 0; p < PASSES_PER_SWEEP; p++)
                carry[p] = step(pad, b, carry[p]);
    } else {
        for (; b >= 1; b--)
            for (int p = 0; p < count; p++)
                carry[p] = step(pad, b, carry[p]);
    }
}

// Stores exactly four characters of the group: "%04d", cut to its first four.
static void put_group(unsigned char *out, int value) {
    while (value >= PAD_RADIX)
        value /= 10;
    for (int i = 3; i >= 0; i--) {
        out[i] = static_cast<unsigned char>('0' + value % 10);
        value /= 10;
    }
}

void make_digit_pad(unsigned char *buffer, int count) {
    int top = static_cast<int>(PAD_FACTOR * static_cast<double>(count));
    // Cells and reciprocals share one block.
    void *block = malloc(sizeof(int32_t) * (top + 1) + sizeof(Reciprocal) * (top + 1));
    Pad pad = {static_cast<int32_t *>(block),
               reinterpret_cast<Reciprocal *>(static_cast<int32_t *>(block) + top + 1)};
    for (int b = 0; b < top; b++)
        pad.cell[b] = PAD_START;
    pad.cell[top] = 0;
    for (int b = 1; b <= top; b++)
        pad.recip[b] = reciprocal_of(static_cast<uint32_t>(2 * b - 1));

    int32_t e = 0;
    int p = 0;
    int32_t carry[PASSES_PER_SWEEP];
    while (top > 0) {
        int passes = top / PAD_STEP < PASSES_PER_SWEEP ? top / PAD_STEP : PASSES_PER_SWEEP;
        sweep(pad, top, passes, carry);
        for (int k = 0; k < passes; k++) {
            put_group(buffer + p, e + carry[k] / PAD_RADIX);
            p += 4;
            e = carry[k] % PAD_RADIX;
        }
        top -= PAD_STEP * passes;
    }
    free(block);
}
