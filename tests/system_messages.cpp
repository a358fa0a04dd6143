// A helper for the tests under Wine: prints, one a line, the text
// FormatMessageW gives for each system error code among the arguments, in the
// system's language, as Xaltep.exe must print it: in UTF-8 with --utf8 (as a
// UTF-8 terminal shows the console), else in the OEM code page (as the
// program writes it to a pipe). Each text is made one line, its end trimmed.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

static std::wstring message_of(DWORD code) {
    wchar_t text[512];
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, text, 512, nullptr);
    std::wstring line(text, length);
    for (wchar_t &c : line)
        if (c == L'\r' || c == L'\n')
            c = L' ';
    while (!line.empty() && line.back() == L' ')
        line.pop_back();
    return line;
}

int main(int argc, char **argv) {
    const bool utf8 = argc > 1 && strcmp(argv[1], "--utf8") == 0;
    for (int i = utf8 ? 2 : 1; i < argc; i++) {
        std::wstring line = message_of(static_cast<DWORD>(strtoul(argv[i], nullptr, 10)));
        if (line.empty())
            return 1;
        char bytes[4 * 512];
        int size = WideCharToMultiByte(utf8 ? CP_UTF8 : CP_OEMCP, 0, line.data(),
                                       static_cast<int>(line.size()), bytes, sizeof bytes, nullptr,
                                       nullptr);
        fwrite(bytes, 1, static_cast<size_t>(size), stdout);
        fputc('\n', stdout);
    }
    return 0;
}
