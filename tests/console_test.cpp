#include <gtest/gtest.h>

#include "console/console.h"

struct AttributeCase {
    int word;   // attribute word before the prompt
    int hidden; // expected word while the key is typed
};

class AttributeTest : public ::testing::TestWithParam<AttributeCase> {};

// The key is drawn in the background colour; bits above 7 survive both
// changes, and the word after the prompt is the word before it.
TEST_P(AttributeTest, HideAndRestore) {
    const AttributeCase c = GetParam();
    int background = c.word >> 4;
    EXPECT_EQ(foreground_attributes(background & 0xF, background), c.hidden);
    EXPECT_EQ(foreground_attributes(c.word & 0xF, background), c.word);
}

INSTANTIATE_TEST_SUITE_P(AttributeWords, AttributeTest,
                         ::testing::Values(AttributeCase{0x07, 0x00}, // grey on black
                                           AttributeCase{0x1F, 0x11}, // white on blue
                                           AttributeCase{0xF0, 0xFF}, // black on white
                                           AttributeCase{0x4E07, 0x4E00},
                                           AttributeCase{0x8000 | 0x2A, 0x8022}, // underscore
                                           AttributeCase{0x4000 | 0x0400 | 0x9C, 0x4499},
                                           AttributeCase{0xFFFF, 0xFFFF}));

TEST(Console, NoConsoleMeansDefinedValueAndNoColour) {
    // Standard output of the test runner is not a console with attributes.
    remembered_background = 123;
    int word = console_get_attributes();
    EXPECT_EQ(word, 0);
    EXPECT_EQ(remembered_background, 0);
}
