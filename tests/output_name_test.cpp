#include <string>

#include <gtest/gtest.h>

#include "name_of.h"
#include "output/output_name.h"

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

INSTANTIATE_TEST_SUITE_P(
    Names, OutputName,
    ::testing::Values(
        NameCase{"a.txt", "a.txt.kmr", ENCRYPT}, NameCase{"notes.KMR", "notes", DECRYPT},
        NameCase{"x.KmR", "x", DECRYPT}, NameCase{"a.kmr.kmr", "a.kmr", DECRYPT},
        NameCase{".kmr", ".kmr.kmr", ENCRYPT}, NameCase{"kmr", "kmr.kmr", ENCRYPT},
        NameCase{"dir/f.kmr", "dir/f", DECRYPT}, NameCase{"a.kmrx", "a.kmrx.kmr", ENCRYPT},
        // the bare .kmr as the file's own name
        NameCase{"./.kmr", "./.kmr.kmr", ENCRYPT}, NameCase{"dir/.kmr", "dir/.kmr.kmr", ENCRYPT},
        NameCase{"dir/.KMR", "dir/.KMR.kmr", ENCRYPT}, NameCase{"dir/a.kmr", "dir/a", DECRYPT},
        // 0x0E | 0x20 is '.': no folding but ASCII's
        NameCase{"a\x0Ekmr", "a\x0Ekmr.kmr", ENCRYPT},
        NameCase{"a.k\xcdr", "a.k\xcdr.kmr", ENCRYPT}));

// The ASCII letter case only: a character that folds to 'k' by another rule
// is no extension letter. On Windows the Kelvin sign (U+212A) and u-macron
// (U+016B, whose low byte is 'k'); natively bytes 0xCB and 0xEB ('K' and 'k'
// with the top bit set).
TEST(OutputNameCase, OnlyAsciiLettersFold) {
    const bool wide = sizeof(name_char) > 1;
    for (int look_alike : {wide ? 0x212A : 0xCB, wide ? 0x016B : 0xEB}) {
        Name name = name_of("notes.") + static_cast<name_char>(look_alike) + name_of("mr");
        name_char out[64];
        Direction direction = DECRYPT;
        ASSERT_TRUE(form_output_name(name.c_str(), out, 64, &direction));
        EXPECT_EQ(direction, ENCRYPT) << std::hex << look_alike;
        EXPECT_EQ(Name(out), name + name_of(".kmr")) << std::hex << look_alike;
    }
}

// The file's own name follows the last '/', and on Windows also the last '\'
// or a drive's ':'. Natively both are ordinary characters of a name.
TEST(OutputNamePath, BareExtensionAfterEachSeparator) {
    const bool windows = sizeof(name_char) > 1;
    for (const std::string in : {"dir\\.kmr", "C:.kmr", "C:\\dir\\.KMR"}) {
        name_char out[64];
        Direction direction = windows ? DECRYPT : ENCRYPT;
        ASSERT_TRUE(form_output_name(name_of(in).c_str(), out, 64, &direction));
        EXPECT_EQ(direction, windows ? ENCRYPT : DECRYPT) << in;
        const std::string expected = windows ? in + ".kmr" : in.substr(0, in.size() - 4);
        EXPECT_EQ(Name(out), name_of(expected)) << in;
    }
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
// dot on its own name, the folders before it left as they are; in the short
// form, the program's name stands for the output's.
struct TempNameCase {
    std::string out;
    std::string temp;
    std::string short_temp;
    bool windows_only;
};

class TempName : public ::testing::TestWithParam<TempNameCase> {};

TEST_P(TempName, SitsBesideTheOutput) {
    const TempNameCase c = GetParam();
    const bool windows = sizeof(name_char) > 1;
    if (c.windows_only && !windows)
        GTEST_SKIP() << "'\\' and ':' are ordinary characters of a name here";
    name_char temp[64];
    ASSERT_TRUE(form_temp_name(name_of(c.out).c_str(), temp, 64, 7994, 12, false));
    EXPECT_EQ(Name(temp), name_of(c.temp));
    ASSERT_TRUE(form_temp_name(name_of(c.out).c_str(), temp, 64, 7994, 12, true));
    EXPECT_EQ(Name(temp), name_of(c.short_temp));
}

INSTANTIATE_TEST_SUITE_P(
    Names, TempName,
    ::testing::Values(TempNameCase{"a.txt.kmr", ".a.txt.kmr.7994-12", ".xaltep.7994-12", false},
                      TempNameCase{"dir/sub/a", "dir/sub/.a.7994-12", "dir/sub/.xaltep.7994-12",
                                   false},
                      TempNameCase{"/a.kmr", "/.a.kmr.7994-12", "/.xaltep.7994-12", false},
                      TempNameCase{"dir\\a", "dir\\.a.7994-12", "dir\\.xaltep.7994-12", true},
                      TempNameCase{"C:a", "C:.a.7994-12", "C:.xaltep.7994-12", true}));

TEST(TempNameLimit, NameThatDoesNotFitIsRefused) {
    name_char temp[25];
    // "." + 16 + ".7994-12" is 25 units: with the zero, one too many.
    EXPECT_TRUE(form_temp_name(name_of("abcdefghijklmno").c_str(), temp, 25, 7994, 12, false));
    EXPECT_EQ(Name(temp), name_of(".abcdefghijklmno.7994-12"));
    EXPECT_FALSE(form_temp_name(name_of("abcdefghijklmnop").c_str(), temp, 25, 7994, 12, false));
    // The short form counts the folders and not the output's own name.
    EXPECT_TRUE(
        form_temp_name(name_of("d/abcdefghijklmnopqrstuvwxyz").c_str(), temp, 25, 7994, 12, true));
    EXPECT_EQ(Name(temp), name_of("d/.xaltep.7994-12"));
    EXPECT_FALSE(form_temp_name(name_of("abcdefghijk/a").c_str(), temp, 25, 7994, 12, true));
    // The largest process ID and attempt fit the suffix's room.
    name_char wide[64];
    EXPECT_TRUE(form_temp_name(name_of("a").c_str(), wide, 64, 4294967295ul, 99, false));
    EXPECT_EQ(Name(wide), name_of(".a.4294967295-99"));
}
