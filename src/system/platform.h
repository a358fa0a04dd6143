// The one table of what differs between the platforms in the program's logic;
// the platform's own calls live in the *_posix.cpp and *_win.cpp pairs.
#pragma once

#include <climits>

// name_char: file names as the platform's file calls take them: wide
// characters on Windows, so that every name opens as given; bytes elsewhere.
// NAME_BUF_SIZE: room for a name and its terminating zero; POSIX paths are
// routinely longer than 259 characters.
// PATH_SEPARATORS: what ends a folder's name in a path (on Windows also the
// drive's colon); the file's own name follows the last one.
// REPORT_IN_UTF8: natively the report prints the names' bytes as given, and a
// UTF-8 terminal reads the pairs that encode U+0080 to U+009F as C1 controls;
// on Windows it prints them in the OEM code page, whose bytes 0x80 to 0x9F
// are letters.
// PROGRAM_NAME: as the usage line and the lines on standard error name it.
// SLASH_QUESTION_HELP: /? asks for help, as with Windows' own commands.
// MORE_HELP: the help's last line, where the documents are.
// TERMINAL_DEVICE: the terminal a person types at, whatever standard output is.
#ifdef _WIN32
typedef wchar_t name_char;
constexpr int NAME_BUF_SIZE = 260;
constexpr const char PATH_SEPARATORS[] = "/\\:";
constexpr bool REPORT_IN_UTF8 = false;
constexpr const char PROGRAM_NAME[] = "Xaltep.exe";
constexpr bool SLASH_QUESTION_HELP = true;
constexpr const char MORE_HELP[] = "More in README.txt, beside Xaltep.exe.";
constexpr const char TERMINAL_DEVICE[] = "CONOUT$";
#else
typedef char name_char;
constexpr int NAME_BUF_SIZE = PATH_MAX;
constexpr const char PATH_SEPARATORS[] = "/";
constexpr bool REPORT_IN_UTF8 = true;
constexpr const char PROGRAM_NAME[] = "xaltep";
constexpr bool SLASH_QUESTION_HELP = false;
constexpr const char MORE_HELP[] =
    "More in the manual page: man xaltep (in the clone: man ./doc/xaltep.1).";
constexpr const char TERMINAL_DEVICE[] = "/dev/tty";
#endif
