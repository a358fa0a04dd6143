#include <string>

#include <gtest/gtest.h>

#include "app/app.h"

typedef std::basic_string<name_char> Name;

// The test names are written as bytes; each byte is one character of a name.
static Name name_of(const std::string &bytes) {
    Name name;
    for (unsigned char c : bytes)
        name += static_cast<name_char>(c);
    return name;
}

struct NameCase {
    std::string in;
    std::string out;
    Direction direction;
};

class OutputName : public ::testing::TestWithParam<NameCase> {};

TEST_P(OutputName, FormsNameAndDirection) {
    const NameCase c = GetParam();
    name_char out[64];
    std::fill(out, out + 64, 'x');
    Direction direction = c.direction == ENCRYPT ? DECRYPT : ENCRYPT;
    ASSERT_TRUE(form_output_name(name_of(c.in).c_str(), out, 64, &direction));
    EXPECT_EQ(direction, c.direction);
    EXPECT_EQ(Name(out), name_of(c.out));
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

// The ASCII letter case only: a character that folds to 'k' or 'm' elsewhere
// (the Kelvin sign, U+212A, on Windows; byte 0xCB here) is no extension letter.
TEST(OutputNameCase, OnlyAsciiLettersFold) {
    Name kelvin = name_of("a.") + static_cast<name_char>(sizeof(name_char) > 1 ? 0x212A : 0xCB) +
                  name_of("mr");
    name_char out[64];
    Direction direction = DECRYPT;
    ASSERT_TRUE(form_output_name(kelvin.c_str(), out, 64, &direction));
    EXPECT_EQ(direction, ENCRYPT);
    EXPECT_EQ(Name(out), kelvin + name_of(".kmr"));
}

TEST(OutputNameLimit, LongestNamesThatFitAndFirstThatDoNot) {
    name_char out[16];
    Direction direction = DECRYPT;
    // 15 characters and the terminating zero fill the buffer.
    EXPECT_TRUE(form_output_name(name_of("abcdefghijk").c_str(), out, 16, &direction));
    EXPECT_EQ(direction, ENCRYPT);
    EXPECT_EQ(Name(out), name_of("abcdefghijk.kmr"));
    EXPECT_TRUE(form_output_name(name_of("abcdefghijklmno.kmr").c_str(), out, 16, &direction));
    EXPECT_EQ(direction, DECRYPT);
    EXPECT_EQ(Name(out), name_of("abcdefghijklmno"));

    // A name that does not fit writes nothing.
    std::fill(out, out + 16, 'x');
    EXPECT_FALSE(form_output_name(name_of("abcdefghijkl").c_str(), out, 16, &direction));
    EXPECT_FALSE(form_output_name(name_of("abcdefghijklmnop.kmr").c_str(), out, 16, &direction));
    EXPECT_EQ(Name(out, 16), Name(16, 'x'));
}

// The temporary beside an output: in the output's folder, hidden by a leading
// dot on its own name, the folders before it left as they are.
struct TempNameCase {
    std::string out;
    std::string temp;
    bool windows_only;
};

class TempName : public ::testing::TestWithParam<TempNameCase> {};

TEST_P(TempName, SitsBesideTheOutput) {
    const TempNameCase c = GetParam();
    const bool windows = sizeof(name_char) > 1;
    if (c.windows_only && !windows)
        GTEST_SKIP() << "'\\' and ':' are ordinary characters of a name here";
    name_char temp[64];
    ASSERT_TRUE(form_temp_name(name_of(c.out).c_str(), temp, 64, 0x1f3a, 12));
    EXPECT_EQ(Name(temp), name_of(c.temp));
}

INSTANTIATE_TEST_SUITE_P(
    Names, TempName,
    ::testing::Values(TempNameCase{"a.txt.kmr", ".a.txt.kmr.1f3a-c", false},
                      TempNameCase{"dir/sub/a", "dir/sub/.a.1f3a-c", false},
                      TempNameCase{"/a.kmr", "/.a.kmr.1f3a-c", false},
                      TempNameCase{"dir\\a", "dir\\.a.1f3a-c", true},
                      TempNameCase{"C:a", "C:.a.1f3a-c", true}));

TEST(TempNameLimit, NameThatDoesNotFitIsRefused) {
    name_char temp[24];
    // "." + 16 + ".1f3a-c" is 24 units: with the zero, one too many.
    EXPECT_TRUE(form_temp_name(name_of("abcdefghijklmno").c_str(), temp, 24, 0x1f3a, 12));
    EXPECT_EQ(Name(temp), name_of(".abcdefghijklmno.1f3a-c"));
    EXPECT_FALSE(form_temp_name(name_of("abcdefghijklmnop").c_str(), temp, 24, 0x1f3a, 12));
}
