#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "console/console.h"
#include "console/line_reader.h"

// Feeds the bytes to the line reader as standard input.
class StandardInputLine : public ::testing::Test {
  protected:
    void feed(const std::string &input) {
        std::string path = ::testing::TempDir() + "line_reader_input" + std::to_string(getpid());
        FILE *f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(input.data(), 1, input.size(), f);
        fclose(f);
        ASSERT_NE(freopen(path.c_str(), "rb", stdin), nullptr);
    }
    char buffer[2401] = {};
};

struct LineCase {
    std::string input;
    int result;
    std::string key; // the buffer's first bytes up to the result
    int next;        // the character a later read sees
};

class LineShapes : public StandardInputLine, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineShapes, LengthKeyAndWhatIsLeft) {
    const LineCase c = GetParam();
    feed(c.input);
    EXPECT_EQ(read_key_line(buffer, sizeof buffer), c.result);
    EXPECT_EQ(std::string(buffer, c.key.size()), c.key);
    if (c.result >= 0) {
        EXPECT_EQ(buffer[c.result], '\0');
    }
    EXPECT_EQ(getchar(), c.next);
}

static std::string chars(int n) {
    std::string s(n, 'k');
    for (int i = 0; i < n; i++)
        s[i] = static_cast<char>('a' + i % 26);
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, LineShapes,
    ::testing::Values(LineCase{"", -1, "", EOF},                    // closed or empty input
                      LineCase{"\n", 0, "", EOF},                   // just Enter
                      LineCase{"\r\nnext", 0, "", 'n'},             // just Enter, CR LF
                      LineCase{"secret\nnext", 6, "secret", 'n'},   // one line
                      LineCase{"secret\r\nnext", 6, "secret", 'n'}, // CR LF line end
                      LineCase{"se\rcret\n", 7, "se\rcret", EOF},   // a lone CR is a key byte
                      LineCase{std::string("a\0b\n", 4), 3, std::string("a\0b", 3),
                               EOF}, // zero inside
                      LineCase{chars(2399) + "\nnext", 2399, chars(2399), 'n'},
                      LineCase{chars(2399) + "\r\nnext", 2399, chars(2399), 'n'},
                      LineCase{chars(2400) + "\nnext", 2400, chars(2400), 'n'},
                      LineCase{chars(3000) + "\nnext", 2400, chars(2400), 'n'},
                      LineCase{"abc", 2400, std::string("abc\0\0\0", 6), EOF})); // no line end

TEST_F(StandardInputLine, RejectsNoBuffer) {
    feed("key\n");
    EXPECT_EQ(read_key_line(nullptr, 10), -1);
    EXPECT_EQ(read_key_line(buffer, 0), -1);
    EXPECT_EQ(getchar(), 'k') << "nothing may be read";
}

TEST_F(StandardInputLine, SmallCapacityKeepsLineStart) {
    feed("abcdef\nz");
    EXPECT_EQ(read_key_line(buffer, 4), 3);
    EXPECT_EQ(std::string(buffer, 4), std::string("abc\0", 4));
    EXPECT_EQ(getchar(), 'z');
}

// A file of bytes, opened for reading: its descriptor, for a reader.
static FILE *opened(const std::string &name, const std::string &bytes) {
    const std::string path = ::testing::TempDir() + name + std::to_string(getpid());
    FILE *f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        return nullptr;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    return fopen(path.c_str(), "rb");
}

// Readers of two descriptors, used in turns: each keeps the byte it looked
// at after a carriage return for its own next line, and a failed read is its
// own; nothing passes from one to the other.
TEST(LineReaders, KeepWhatEachLookedAt) {
    FILE *one = opened("reader_one", "ab\rc\nrest\n");
    FILE *two = opened("reader_two", "x\ry\r\n");
    ASSERT_TRUE(one != nullptr && two != nullptr);
    LineReader first = line_reader(fileno(one)), second = line_reader(fileno(two));
    char line[16];
    // "ab\r" ends at no line feed: the reader looks at 'c' and keeps it
    EXPECT_EQ(read_line(&first, line, 4), 3);
    EXPECT_EQ(std::string(line), "ab\r");
    EXPECT_EQ(read_line(&second, line, sizeof line), 3);
    EXPECT_EQ(std::string(line), "x\ry") << "the second reader's own bytes only";
    EXPECT_EQ(read_line(&first, line, sizeof line), 4);
    EXPECT_EQ(std::string(line), "rest") << "the rest of the first line was dropped";
    EXPECT_EQ(read_line(&second, line, sizeof line), -1) << "the end";
    EXPECT_EQ(second.read_error, 0);
    EXPECT_EQ(first.read_error, 0);
    fclose(one);
    fclose(two);
#ifndef _WIN32
    // A descriptor that cannot be read: -1, with the reader's own error.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    LineReader closed = line_reader(ends[0]);
    EXPECT_EQ(read_line(&closed, line, sizeof line), -1);
    EXPECT_EQ(closed.read_error, EBADF);
    close(ends[1]);
#endif
}

// The whole line, as the strong format takes it: every byte up to the line
// feed, however long, a CR right before it dropped, and whether a line feed
// ended it; past the buffer the rest is read and dropped (cut). The key
// rules' length follows from it.
struct WholeCase {
    std::string input;
    int capacity;
    int length;
    bool ended, cut;
    int next;       // the character a later read sees
    int key_length; // by the key rules, in a buffer of 2,401 bytes
};

class WholeLines : public StandardInputLine, public ::testing::WithParamInterface<WholeCase> {};

TEST_P(WholeLines, BytesEndAndCut) {
    const WholeCase c = GetParam();
    feed(c.input);
    std::string line(70000, '\x55');
    LineReader reader = line_reader(0);
    const LineRead got =
        read_whole_line(&reader, reinterpret_cast<unsigned char *>(&line[0]), c.capacity);
    EXPECT_EQ(got.length, c.length);
    EXPECT_EQ(got.ended, c.ended);
    EXPECT_EQ(got.cut, c.cut);
    if (c.length > 0) {
        std::string expected = c.input.substr(0, static_cast<size_t>(c.length));
        EXPECT_TRUE(line.substr(0, expected.size()) == expected);
    }
    EXPECT_EQ(line[c.length > 0 ? c.length : 0], '\x55') << "nothing written after the line";
    EXPECT_EQ(getchar(), c.next);
    EXPECT_EQ(key_rule_length(got, 2400), c.key_length);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, WholeLines,
    ::testing::Values(WholeCase{"", 65536, -1, false, false, EOF, -1},
                      WholeCase{"\n", 65536, 0, true, false, EOF, 0},
                      WholeCase{"\r\nx", 65536, 0, true, false, 'x', 0},
                      WholeCase{"pw", 65536, 2, false, false, EOF, 2400}, // no line end
                      WholeCase{"pw\r", 65536, 3, false, false, EOF, 2400},
                      WholeCase{"p\rw\r\nx", 65536, 3, true, false, 'x', 3},
                      WholeCase{chars(2400) + "\nx", 65536, 2400, true, false, 'x', 2400},
                      WholeCase{chars(3000) + "\r\nx", 65536, 3000, true, false, 'x', 2400},
                      WholeCase{chars(3000), 65536, 3000, false, false, EOF, 2400},
                      WholeCase{chars(65536) + "\nx", 65536, 65536, true, false, 'x', 2400},
                      WholeCase{chars(65537) + "\nx", 65536, 65536, true, true, 'x', 2400},
                      WholeCase{"abc\r\nx", 3, 3, true, false, 'x', 3},
                      WholeCase{"abcd\nx", 3, 3, true, true, 'x', 2400}));

// A line in memory reads as the same bytes from a descriptor would.
TEST(LineReaders, BytesInMemoryReadAsADescriptorsWould) {
    const std::string bytes = "ab\r\ncd\r\rx\n\r";
    LineReader reader = bytes_reader(reinterpret_cast<const unsigned char *>(bytes.data()),
                                     static_cast<int>(bytes.size()));
    unsigned char line[16];
    LineRead got = read_whole_line(&reader, line, sizeof line);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(line), 2), "ab");
    EXPECT_TRUE(got.length == 2 && got.ended);
    got = read_whole_line(&reader, line, sizeof line);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(line), 5), "cd\r\rx");
    EXPECT_TRUE(got.length == 5 && got.ended);
    got = read_whole_line(&reader, line, sizeof line);
    EXPECT_TRUE(got.length == 1 && !got.ended && line[0] == '\r') << "a CR at the end is kept";
    EXPECT_EQ(read_whole_line(&reader, line, sizeof line).length, -1);
}
