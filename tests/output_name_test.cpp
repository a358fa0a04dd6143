#include <string>

#include <gtest/gtest.h>

#include "app/app.h"

struct NameCase {
    std::string in;
    std::string out;
    Direction direction;
};

class OutputName : public ::testing::TestWithParam<NameCase> {};

TEST_P(OutputName, FormsNameAndDirection) {
    const NameCase c = GetParam();
    char out[64];
    memset(out, 'x', sizeof out);
    ASSERT_EQ(form_output_name(c.in.c_str(), out, sizeof out), c.direction);
    EXPECT_STREQ(out, c.out.c_str());
}

INSTANTIATE_TEST_SUITE_P(Names, OutputName,
                         ::testing::Values(NameCase{"a.txt", "a.txt.kmr", ENCRYPT},
                                           NameCase{"notes.KMR", "notes", DECRYPT},
                                           NameCase{"x.KmR", "x", DECRYPT},
                                           NameCase{"a.kmr.kmr", "a.kmr", DECRYPT},
                                           NameCase{".kmr", ".kmr.kmr", ENCRYPT},
                                           NameCase{"kmr", "kmr.kmr", ENCRYPT},
                                           NameCase{"dir/f.kmr", "dir/f", DECRYPT},
                                           NameCase{"a.kmrx", "a.kmrx.kmr", ENCRYPT},
                                           NameCase{"a.k\xcdr", "a.k\xcdr.kmr", ENCRYPT}));

TEST(OutputNameLimit, LongestNamesThatFitAndFirstThatDoNot) {
    char out[16];
    // 15 characters and the terminating zero fill the buffer.
    EXPECT_EQ(form_output_name("abcdefghijk", out, sizeof out), ENCRYPT);
    EXPECT_STREQ(out, "abcdefghijk.kmr");
    EXPECT_EQ(form_output_name("abcdefghijkl", out, sizeof out), NAME_TOO_LONG);
    EXPECT_EQ(form_output_name("abcdefghijklmno.kmr", out, sizeof out), DECRYPT);
    EXPECT_STREQ(out, "abcdefghijklmno");
    EXPECT_EQ(form_output_name("abcdefghijklmnop.kmr", out, sizeof out), NAME_TOO_LONG);
}
