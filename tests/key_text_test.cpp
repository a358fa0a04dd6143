// A key file's first line as text: the byte-order marks, UTF-16 in either
// order, the line's end, and what is refused. The expected UTF-8 is written
// out by hand from the characters' code points.
#include <string>

#include <gtest/gtest.h>

#include "console/key_text.h"

struct TextCase {
    const char *name;
    std::string file;
    KeyTextResult result;
    std::string text; // when read
};

static std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values)
        s += static_cast<char>(v);
    return s;
}

// "aé€🔑" in UTF-8: U+0061, U+00E9, U+20AC, U+1F511.
static const std::string TEXT = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x94\x91";

class KeyTextLines : public ::testing::TestWithParam<TextCase> {};

TEST_P(KeyTextLines, AsUtf8) {
    const TextCase c = GetParam();
    unsigned char out[64] = {};
    const KeyText got = key_text_line(reinterpret_cast<const unsigned char *>(c.file.data()),
                                      static_cast<int>(c.file.size()), false, out, sizeof out);
    EXPECT_EQ(got.result, c.result);
    if (c.result == TEXT_READ) {
        EXPECT_EQ(std::string(reinterpret_cast<char *>(out), static_cast<size_t>(got.length)),
                  c.text);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, KeyTextLines,
    ::testing::Values(
        TextCase{"Utf8", TEXT + "\nnext", TEXT_READ, TEXT},
        TextCase{"Utf8CrLf", TEXT + "\r\nnext", TEXT_READ, TEXT},
        TextCase{"Utf8NoLineEnd", TEXT, TEXT_READ, TEXT},
        TextCase{"Utf8CrAtTheEndKept", TEXT + "\r", TEXT_READ, TEXT + "\r"},
        TextCase{"Utf8LoneCrKept", "a\rb\n", TEXT_READ, "a\rb"},
        TextCase{"Utf8Mark", "\xEF\xBB\xBF" + TEXT + "\r\n", TEXT_READ, TEXT},
        TextCase{"Utf8MarkAlone", "\xEF\xBB\xBF\n", TEXT_READ, ""},
        TextCase{"Utf8MarkThenNotUtf8", "\xEF\xBB\xBF\xE9t\xE9\n", TEXT_NOT_UTF8, ""},
        TextCase{"Utf16Le",
                 bytes({0xFF, 0xFE, 0x61, 0, 0xE9, 0, 0xAC, 0x20, 0x3D, 0xD8, 0x11, 0xDD, 0x0D, 0,
                        0x0A, 0, 0x62, 0}),
                 TEXT_READ, TEXT},
        TextCase{"Utf16Be",
                 bytes({0xFE, 0xFF, 0, 0x61, 0, 0xE9, 0x20, 0xAC, 0xD8, 0x3D, 0xDD, 0x11, 0, 0x0A}),
                 TEXT_READ, TEXT},
        TextCase{"Utf16LeNoLineEnd", bytes({0xFF, 0xFE, 0x61, 0, 0xE9, 0}), TEXT_READ, "a\xC3\xA9"},
        // U+0A0D, U+010A: a line feed's byte in a unit of another character
        TextCase{"Utf16LeLineFeedByte", bytes({0xFF, 0xFE, 0x0D, 0x0A, 0x0A, 0x01, 0x0A, 0}),
                 TEXT_READ, "\xE0\xA8\x8D\xC4\x8A"},
        TextCase{"Utf16LoneHighSurrogate", bytes({0xFF, 0xFE, 0x3D, 0xD8, 0x61, 0}), TEXT_NOT_UTF16,
                 ""},
        TextCase{"Utf16HighSurrogateLast", bytes({0xFF, 0xFE, 0x3D, 0xD8, 0x0A, 0}), TEXT_NOT_UTF16,
                 ""},
        TextCase{"Utf16LoneLowSurrogate", bytes({0xFE, 0xFF, 0xDD, 0x11}), TEXT_NOT_UTF16, ""},
        TextCase{"Utf16HalfAUnit", bytes({0xFF, 0xFE, 0x61, 0, 0x62}), TEXT_NOT_UTF16, ""}),
    [](const auto &info) { return std::string(info.param.name); });

// A line longer than the buffer, or one whose bytes went on past what was
// read, is no passphrase.
TEST(KeyTextLimits, TooLong) {
    const std::string line = "12345678\n";
    const auto *raw = reinterpret_cast<const unsigned char *>(line.data());
    unsigned char out[8];
    EXPECT_EQ(key_text_line(raw, 9, false, out, 8).result, TEXT_READ);
    EXPECT_EQ(key_text_line(raw, 9, false, out, 7).result, TEXT_TOO_LONG);
    EXPECT_EQ(key_text_line(raw, 9, true, out, 8).result, TEXT_TOO_LONG);
    const std::string utf16 = bytes({0xFF, 0xFE, 0x3D, 0xD8, 0x11, 0xDD});
    EXPECT_EQ(key_text_line(reinterpret_cast<const unsigned char *>(utf16.data()), 6, false, out, 3)
                  .result,
              TEXT_TOO_LONG)
        << "four bytes of UTF-8";
}

// UTF-8 as it is defined: no overlong form, no surrogate, nothing past
// U+10FFFF, no sequence cut short.
TEST(KeyTextLimits, Utf8AsDefined) {
    struct Bytes {
        std::string bytes;
        bool utf8;
    };
    for (const Bytes &b :
         {Bytes{TEXT, true}, Bytes{bytes({0x7F}), true}, Bytes{bytes({0xDF, 0xBF}), true},
          Bytes{bytes({0xEF, 0xBF, 0xBF}), true}, Bytes{bytes({0xF4, 0x8F, 0xBF, 0xBF}), true},
          Bytes{bytes({0xC0, 0x80}), false}, Bytes{bytes({0xC1, 0xBF}), false},
          Bytes{bytes({0xE0, 0x9F, 0xBF}), false}, Bytes{bytes({0xED, 0xA0, 0x80}), false},
          Bytes{bytes({0xF0, 0x8F, 0xBF, 0xBF}), false},
          Bytes{bytes({0xF4, 0x90, 0x80, 0x80}), false},
          Bytes{bytes({0xF5, 0x80, 0x80, 0x80}), false}, Bytes{bytes({0xE2, 0x82}), false},
          Bytes{bytes({0x80}), false}, Bytes{bytes({0xE9, 0x74}), false}})
        EXPECT_EQ(is_utf8(reinterpret_cast<const unsigned char *>(b.bytes.data()),
                          static_cast<int>(b.bytes.size())),
                  b.utf8)
            << testing::PrintToString(b.bytes);
}
