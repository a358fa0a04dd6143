/*
 * Tests the byte-wise pass routines that work on the shared data_buf and key_buf, the built-in
 * digit pad, and the working key made from a user key. add_pass adds ring bytes from key_buf to
 * data_buf, starting at a ring position that wraps after limit. subtract_pass takes the same bytes
 * away. Both return the position after the last byte, so a caller can carry it into the next
 * block. prepare_working_key runs on a user key first placed in key_buf, and its result is checked
 * against the fixture digits and against a known ciphertext.
 */
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "cipher/cipher.h"

// A missing or unreadable fixture gives an empty string instead of an exception, so the size
// checks that follow are what report it.
static std::string read_fixture(const char *name) {
    std::ifstream in(std::string(XALTEP_FIXTURES) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each seed gives a different ring pattern, so cases with different limits see different bytes;
// the cast wraps each value modulo 256.
static void fill_key_ring(unsigned seed) {
    for (int i = 0; i < KEY_BUF_SIZE; i++)
        key_buf[i] = static_cast<unsigned char>(i * 31 + seed * 7 + 1);
}

struct PassCase {
    int length, ring_pos, limit;
};

class PassTest : public ::testing::TestWithParam<PassCase> {};

// Round trip, the ring byte each data byte meets, and the returned position.
TEST_P(PassTest, AddsRingBytesAndSubtractsThemBack) {
    const PassCase c = GetParam();
    fill_key_ring(static_cast<unsigned>(c.limit));
    static unsigned char original[CHUNK_SIZE];
    for (int i = 0; i < CHUNK_SIZE; i++)
        original[i] = static_cast<unsigned char>(i * 13 + 5);
    memcpy(data_buf, original, CHUNK_SIZE);

    int after_add = add_pass(c.length, c.ring_pos, c.limit);
    // The ring has limit + 1 slots, so {4096, 5, 7} ends at (5 + 4096) % 8 = 5 and {1, 2400, 2400}
    // wraps to 0; a length of zero or below leaves the position as given.
    int expected_pos = c.length <= 0 ? c.ring_pos : (c.ring_pos + c.length) % (c.limit + 1);
    EXPECT_EQ(after_add, expected_pos);
    for (int i = 0; i < c.length; i++) {
        int r = (c.ring_pos + i) % (c.limit + 1);
        ASSERT_EQ(data_buf[i], (original[i] + key_buf[r]) % 256) << "byte " << i;
    }
    // A negative length touches nothing, so the whole buffer must still match.
    int touched = c.length > 0 ? c.length : 0;
    EXPECT_EQ(0, memcmp(data_buf + touched, original + touched, CHUNK_SIZE - touched))
        << "bytes past length changed";

    // Subtracting from the same start must end at the same position and restore every byte
    // exactly, including sums that wrapped past 255.
    EXPECT_EQ(subtract_pass(c.length, c.ring_pos, c.limit), expected_pos);
    EXPECT_EQ(0, memcmp(data_buf, original, CHUNK_SIZE));
}

// The cases cover empty and negative lengths, a one-slot ring (limit 0), starts at the last slot,
// lengths just past one turn of the ring, and lengths that fill the whole chunk.
INSTANTIATE_TEST_SUITE_P(
    LengthsPositionsLimits, PassTest,
    ::testing::Values(PassCase{0, 0, 2400}, PassCase{-5, 7, 2400}, PassCase{1, 0, 0},
                      PassCase{5, 0, 0}, PassCase{1, 2400, 2400}, PassCase{2400, 0, 2400},
                      PassCase{2401, 0, 2400}, PassCase{2402, 0, 2400}, PassCase{2401, 1, 2400},
                      PassCase{100, 2350, 2400}, PassCase{17, 3, 3}, PassCase{4096, 5, 7},
                      PassCase{CHUNK_SIZE - 1, 1234, 2400}, PassCase{CHUNK_SIZE, 0, 2400},
                      PassCase{CHUNK_SIZE, 2400, 2400}, PassCase{CHUNK_SIZE, 999, 1000}));

// Applying a pass block by block with the carried position equals one pass.
TEST(Passes, CarriedPositionMakesBlocksSeamless) {
    fill_key_ring(3);
    static unsigned char whole[CHUNK_SIZE], pieces[CHUNK_SIZE];
    for (int i = 0; i < CHUNK_SIZE; i++)
        whole[i] = static_cast<unsigned char>(i ^ (i >> 8));
    memcpy(pieces, whole, CHUNK_SIZE);

    memcpy(data_buf, whole, CHUNK_SIZE);
    add_pass(CHUNK_SIZE, 0, 2400);
    memcpy(whole, data_buf, CHUNK_SIZE);

    int pos = 0;
    // Block sizes run 1, 4, 13, 40, 121, each three times the previous plus one, and the final
    // block is cut to what remains, so block edges fall at many different ring positions.
    for (int at = 0, size = 1; at < CHUNK_SIZE; at += size, size = size * 3 + 1) {
        if (size > CHUNK_SIZE - at)
            size = CHUNK_SIZE - at;
        memcpy(data_buf, pieces + at, size);
        // Each block starts at the ring position where the previous block stopped.
        pos = add_pass(size, pos, 2400);
        memcpy(pieces + at, data_buf, size);
    }
    EXPECT_EQ(0, memcmp(whole, pieces, CHUNK_SIZE));
}

// The table the program holds against bc's digits (the fixture; tests/pi_check.py
// checks the source's table and the fixture against Machin's formula too).
TEST(DigitPad, IsTheDigitsOfPi) {
    std::string pi = read_fixture("pi_digits.txt");
    ASSERT_EQ(pi.size(), 2400u);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(DIGIT_PAD), WORKING_KEY_LEN), pi);
    // The pad is followed by a zero byte.
    EXPECT_EQ(DIGIT_PAD[WORKING_KEY_LEN], 0);
}

static void set_user_key(const std::string &key) {
    // Zeroing first makes every byte after the key zero, including the byte right after its end.
    memset(key_buf, 0, KEY_BUF_SIZE);
    memcpy(key_buf, key.data(), key.size());
}

TEST(WorkingKey, OneByteKeyShiftsEvenPadBytesOnly) {
    std::string pi = read_fixture("pi_digits.txt");
    set_user_key("A");
    // A one-byte key and its following zero make a two-slot cycle, so even indices gain 'A' and
    // odd ones gain zero.
    prepare_working_key(1);
    for (int i = 0; i < WORKING_KEY_LEN; i++) {
        int expected = i % 2 == 0 ? (pi[i] + 'A') % 256 : pi[i];
        ASSERT_EQ(key_buf[i], expected) << "index " << i;
    }
    EXPECT_EQ(key_buf[2400], 0);
}

TEST(WorkingKey, FullLengthKeyMeetsEachPadByteOnce) {
    std::string pi = read_fixture("pi_digits.txt");
    std::string key(2400, '\0');
    for (int i = 0; i < 2400; i++)
        key[i] = static_cast<char>(200 + i % 50); // sums wrap past 255
    set_user_key(key);
    // A 2400-byte key plus its zero gives 2401 slots, more than the 2400 pad bytes, so each pad
    // byte meets its own key byte exactly once.
    prepare_working_key(2400);
    for (int i = 0; i < WORKING_KEY_LEN; i++)
        ASSERT_EQ(key_buf[i],
                  (static_cast<unsigned char>(pi[i]) + static_cast<unsigned char>(key[i])) % 256)
            << "index " << i;
    EXPECT_EQ(key_buf[2400], 0);
}

TEST(WorkingKey, KnownAnswer) {
    std::string key = read_fixture("known_key.txt");
    std::string plain = read_fixture("known_plain.bin");
    std::string cipher = read_fixture("known_cipher.bin");
    ASSERT_EQ(plain.size(), cipher.size());
    set_user_key(key);
    prepare_working_key(static_cast<int>(key.size()));
    memcpy(data_buf, plain.data(), plain.size());
    // Limit WORKING_KEY_LEN gives a 2401-slot ring whose last slot is the zero at key_buf[2400].
    add_pass(static_cast<int>(plain.size()), 0, WORKING_KEY_LEN);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(data_buf), cipher.size()), cipher);
    EXPECT_EQ(cipher[2400], plain[2400]) << "every 2401st byte stays";
}
