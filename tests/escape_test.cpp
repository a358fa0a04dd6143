#include <string>

#include <gtest/gtest.h>

#include "report/names.h"

struct EscapeCase {
    std::string name;
    bool utf8;
    std::string shown;
};

class Escape : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(Escape, ControlCharactersOnly) {
    const EscapeCase c = GetParam();
    char shown[128];
    escape_controls(c.name.c_str(), shown, sizeof shown, c.utf8);
    EXPECT_EQ(std::string(shown), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Names, Escape,
    ::testing::Values(
        EscapeCase{"report.pdf", true, "report.pdf"},
        // UTF-8 letters and symbols, U+00A0 and U+00C2 among them, stay as they are
        EscapeCase{"caf\xC3\xA9 \xCF\x89\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 \xC2\xA0\xC3\x82.txt",
                   true,
                   "caf\xC3\xA9 \xCF\x89\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 \xC2\xA0\xC3\x82.txt"},
        EscapeCase{"back\\slash \\x1b", true, "back\\slash \\x1b"},
        EscapeCase{"\x1B]0;title\x07", true, "\\x1b]0;title\\x07"},
        EscapeCase{"\x01\r\n\x1F\x7F ~", true, "\\x01\\x0d\\x0a\\x1f\\x7f ~"},
        // C1 as UTF-8: both bytes escaped
        EscapeCase{"a\xC2\x80z\xC2\x9B", true, "a\\xc2\\x80z\\xc2\\x9b"},
        // a lone 0xC2, or one before another control, is no C1 pair
        EscapeCase{"\xC2\x7F\xC2", true, "\xC2\\x7f\xC2"},
        // a lone C1 byte is no UTF-8 character
        EscapeCase{"\x9B\x85", true, "\x9B\x85"},
        // the OEM code page: 0xC2 0x9B are two letters; C0 and DEL still escaped
        EscapeCase{"\xC2\x9B\x1B\x7F", false, "\xC2\x9B\\x1b\\x7f"}));

// Four bytes a byte suffice; with less room only whole characters are copied.
TEST(EscapeRoom, WholeCharactersAndTheTerminatingZero) {
    const std::string name(100, '\x1B');
    char shown[401];
    escape_controls(name.c_str(), shown, sizeof shown, true);
    std::string expected;
    for (int i = 0; i < 100; i++)
        expected += "\\x1b";
    EXPECT_EQ(std::string(shown), expected);

    char small[11] = {};
    escape_controls("ab\x1B\xC2\x9Bz", small, 7, true);
    EXPECT_EQ(std::string(small), "ab\\x1b");
    escape_controls("ab\xC2\x9B", small, 10, true);
    EXPECT_EQ(std::string(small), "ab") << "a C1 pair is copied whole or not at all";
    escape_controls("ab\xC2\x9B", small, 11, true);
    EXPECT_EQ(std::string(small), "ab\\xc2\\x9b");
}

struct WrapCase {
    const char *name;
    int column; // where the text begins
    std::string text;
    std::string wrapped;
};

class Wrap : public ::testing::TestWithParam<WrapCase> {};

// Lines at the console end by column 79, broken at a blank between words.
TEST_P(Wrap, BetweenWordsWithin79Columns) {
    const WrapCase c = GetParam();
    char wrapped[512];
    wrap_words(c.text.c_str(), c.column, wrapped, sizeof wrapped);
    EXPECT_EQ(std::string(wrapped), c.wrapped);
}

static const std::string LONG_WORD(100, 'x');

INSTANTIATE_TEST_SUITE_P(
    Texts, Wrap,
    ::testing::Values(WrapCase{"Fits", 21, ": Access denied.\n", ": Access denied.\n"},
                      WrapCase{"EndsAtColumn79", 74, " abcd\n", " abcd\n"},
                      WrapCase{"NextWordPastColumn79", 70, " aaaa bbbb\n", " aaaa\nbbbb\n"},
                      WrapCase{"SeveralLines", 0,
                               std::string(60, 'a') + " " + std::string(30, 'b') + " c d",
                               std::string(60, 'a') + "\n" + std::string(30, 'b') + " c d"},
                      // a name already past the last column: the text begins on a line of its own
                      WrapCase{"AfterALongName", 100, ": Access denied.\n", ":\nAccess denied.\n"},
                      WrapCase{"LongWordStaysWhole", 0, LONG_WORD + " y", LONG_WORD + "\ny"},
                      WrapCase{"LineEndStartsAgain", 70, " aa\nbbbb cccc", " aa\nbbbb cccc"},
                      // a character is one column, whatever its bytes in UTF-8
                      WrapCase{"LettersOfTwoBytesFit", 74, " \xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
                               " \xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
                      WrapCase{"LettersOfTwoBytesPastColumn79", 74,
                               " \xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
                               "\n\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"}),
    [](const auto &info) { return std::string(info.param.name); });
