// The digit pad: a mixed-radix spigot that yields four decimal digits per pass.
// With these constants the pad is the leading decimal digits of pi.
//
// Each pass walks the cells from the top down, and at cell b does
//     n = carry + cell[b] * 10000;  q = n / (2b - 1);  cell[b] = n % (2b - 1);
//     carry = q * (b - 1)            (carry = q at cell 1)
// The carry makes every pass one long chain of dependent steps, so latency,
// not the amount of work, bounds a pass. Two things make it fast while keeping
// every value the same as in that plain loop:
// - the divisions by the fixed divisors 2b - 1 are multiplications by
//   precomputed reciprocals, and the remainder n - q * (2b - 1) is taken as
//   n - 2 * carry - q, which needs no multiplication of its own;
// - a sweep runs PASSES_PER_SWEEP consecutive passes together, each pass
//   PASS_LAG cells behind the one before it, so the steps of one loop iteration
//   are independent chains that the processor overlaps. (With the passes at the
//   same cell, each step would wait for the previous pass's remainder, and the
//   waiting steps fill the processor's scheduler: little gain beyond 2 passes.)
#include <cstdint>
#include <cstdlib>

#include "cipher.h"

static const int PAD_START = 2000;       // S: starting value of every cell
static const double PAD_FACTOR = 3.5;    // F: cells per digit
static const int PAD_STEP = 14;          // K: cells dropped after each pass
static const uint32_t PAD_RADIX = 10000; // four digits per pass
static const int PASSES_PER_SWEEP = 4;   // passes run together in one sweep
static const int PASS_LAG = 4;           // cells between neighbouring passes of a sweep
static const int SPARE_DIGITS = 4;       // one group's cells beyond the last group's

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

// One pass's step at cell b (b > 1): takes the carry in, leaves the digit
// remainder in the cell and returns the carry for cell b - 1. The values fit in
// 32 bits; unsigned arithmetic keeps the reciprocal division simple.
static inline uint32_t step(int32_t *cell, const Reciprocal *recip, int b, uint32_t carry) {
    uint32_t n = carry + static_cast<uint32_t>(cell[b]) * PAD_RADIX;
    const Reciprocal r = recip[b];
    uint32_t q = static_cast<uint32_t>((uint64_t{n} * r.multiplier) >> r.shift);
    uint32_t out = q * static_cast<uint32_t>(b - 1);
    cell[b] = static_cast<int32_t>(n - 2 * out - q); // n - q * (2b - 1)
    return out;
}

// Iteration b of a sweep near its start or end, where some passes have not
// started yet or are done: each pass that is at a cell takes its step there.
template <int PASSES>
static void edge_steps(int32_t *cell, const Reciprocal *recip, int top, int b,
                       uint32_t (&carry)[PASSES]) {
    for (int p = 0; p < PASSES; p++) {
        int at = b + p * PASS_LAG; // pass p's cell in iteration b
        if (at > top - p * PAD_STEP || at < 1)
            continue; // not yet started, or done
        if (at > 1) {
            carry[p] = step(cell, recip, at, carry[p]);
        } else { // cell 1 divides by 1: the pass takes its whole value and leaves 0
            carry[p] += static_cast<uint32_t>(cell[1]) * PAD_RADIX;
            cell[1] = 0;
        }
    }
}

// Runs PASSES consecutive passes together; pass p starts PAD_STEP * p cells
// below the top, and walks PASS_LAG * p cells behind pass 0, so it reaches each
// cell PASS_LAG iterations after pass p - 1 has written it, and the passes'
// steps within one iteration are independent of each other. Leaves each
// pass's final carry in carry_out.
template <int PASSES>
static void sweep(int32_t *cell, const Reciprocal *recip, int top, uint32_t *carry_out) {
    uint32_t carry[PASSES] = {}; // a local array, so the compiler keeps it in registers
    // From b = all_in down to 2 every pass is at a cell above 1.
    const int all_in = top - (PASSES - 1) * (PAD_STEP + PASS_LAG);
    int b = top;
    for (; b > all_in; b--)
        edge_steps(cell, recip, top, b, carry);
    for (; b > 1; b--)
        for (int p = 0; p < PASSES; p++)
            carry[p] = step(cell, recip, b + p * PASS_LAG, carry[p]);
    for (; b >= 1 - (PASSES - 1) * PASS_LAG; b--)
        edge_steps(cell, recip, top, b, carry);
    for (int p = 0; p < PASSES; p++)
        carry_out[p] = carry[p];
}

// Stores exactly four characters of the group: "%04d", cut to its first four.
static void put_group(unsigned char *out, uint32_t value) {
    while (value >= PAD_RADIX)
        value /= 10;
    for (int i = 3; i >= 0; i--) {
        out[i] = static_cast<unsigned char>('0' + value % 10);
        value /= 10;
    }
}

// The cells are those of count + SPARE_DIGITS digits, and count / 4 passes
// run: a pass's group is exact only when the cells below it hold more than
// the four digits it takes, and with no cells to spare the last group comes
// out one too small for some counts (360, 1608). One group's cells more makes
// every count up to the working key's length the leading digits of pi.
void make_digit_pad(unsigned char *buffer, int count) {
    int top = static_cast<int>(PAD_FACTOR * static_cast<double>(count + SPARE_DIGITS));
    // Cells and reciprocals share one block.
    void *block = malloc(sizeof(int32_t) * (top + 1) + sizeof(Reciprocal) * (top + 1));
    int32_t *cell = static_cast<int32_t *>(block);
    Reciprocal *recip = reinterpret_cast<Reciprocal *>(cell + top + 1);
    for (int b = 0; b < top; b++)
        cell[b] = PAD_START;
    cell[top] = 0;
    for (int b = 1; b <= top; b++)
        recip[b] = reciprocal_of(static_cast<uint32_t>(2 * b - 1));

    uint32_t e = 0;
    int p = 0;
    uint32_t carry[PASSES_PER_SWEEP];
    for (int groups = count / 4; groups > 0;) {
        int passes = groups < PASSES_PER_SWEEP ? 1 : PASSES_PER_SWEEP;
        if (passes == 1)
            sweep<1>(cell, recip, top, carry);
        else
            sweep<PASSES_PER_SWEEP>(cell, recip, top, carry);
        for (int k = 0; k < passes; k++) {
            put_group(buffer + p, e + carry[k] / PAD_RADIX);
            p += 4;
            e = carry[k] % PAD_RADIX;
        }
        top -= PAD_STEP * passes;
        groups -= passes;
    }
    free(block);
}
