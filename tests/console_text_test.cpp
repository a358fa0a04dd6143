// The wide text a line naming a file becomes at the Windows console: the
// letters as they are, and every line end CR LF, as the runtime writes the
// program's other lines. The console draws a bare LF the same, so the text
// handed to it is what shows the difference.
#include <string>

#include <gtest/gtest.h>

#include "report/names_win.h"

struct ConsoleTextCase {
    const char *name;
    std::string utf8;
    std::wstring wide;
    friend void PrintTo(const ConsoleTextCase &c, std::ostream *os) { *os << c.name; }
};

class ConsoleText : public ::testing::TestWithParam<ConsoleTextCase> {};

TEST_P(ConsoleText, LineEndsAreCrLf) {
    const ConsoleTextCase c = GetParam();
    wchar_t wide[256];
    const int used = wide_console_text(c.utf8.c_str(), wide, 256);
    ASSERT_GE(used, 0);
    EXPECT_TRUE(std::wstring(wide, static_cast<size_t>(used)) == c.wide)
        << "the console is handed other text for " << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ConsoleText,
    ::testing::Values(ConsoleTextCase{"ReportLine", "Input  file : \"a.txt\"\n",
                                      L"Input  file : \"a.txt\"\r\n"},
                      // A cause broken between words: each line ends CR LF.
                      ConsoleTextCase{"BrokenCause", "Xaltep.exe: a.txt: Access\nis denied.\n",
                                      L"Xaltep.exe: a.txt: Access\r\nis denied.\r\n"},
                      ConsoleTextCase{"EmptyLines", "\n\n", L"\r\n\r\n"},
                      // The question stays on its line: no line end is added.
                      ConsoleTextCase{"Question", "\"a.txt.kmr\" exists. Replace it? [y/N] ",
                                      L"\"a.txt.kmr\" exists. Replace it? [y/N] "},
                      // M\u00fcller\u20ac and a letter outside the 16-bit range (two units).
                      ConsoleTextCase{"Letters", "M\xC3\xBCller\xE2\x82\xAC \xF0\x9F\x98\x80.txt\n",
                                      L"M\u00FCller\u20AC \U0001F600.txt\r\n"}),
    [](const auto &info) { return std::string(info.param.name); });
