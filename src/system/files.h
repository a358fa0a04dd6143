// What each platform provides for names and files: the character type of file
// names, the key argument's bytes, and binary, descriptor-based I/O; and the
// name the program goes by there.
#pragma once

#include <cstdint>

// File names as the platform's file calls take them: wide characters on
// Windows, so that every name opens as given; bytes elsewhere.
// PATH_SEPARATORS: what ends a folder's name in a path (on Windows also the
// drive's colon); the file's own name follows the last one.
// REPORT_IN_UTF8: natively the report prints the names' bytes as given, and a
// UTF-8 terminal reads the pairs that encode U+0080 to U+009F as C1 controls;
// on Windows it prints them in the OEM code page, whose bytes 0x80 to 0x9F
// are letters.
// PROGRAM_NAME: as the usage line and the lines on standard error name it.
// SLASH_QUESTION_HELP: /? asks for help, as with Windows' own commands.
// MORE_HELP: the help's last line, where the documents are.
#ifdef _WIN32
typedef wchar_t name_char;
constexpr const char PATH_SEPARATORS[] = "/\\:";
constexpr bool REPORT_IN_UTF8 = false;
constexpr const char PROGRAM_NAME[] = "Xaltep.exe";
constexpr bool SLASH_QUESTION_HELP = true;
constexpr const char MORE_HELP[] = "More in README.txt, beside Xaltep.exe.";
#else
typedef char name_char;
constexpr const char PATH_SEPARATORS[] = "/";
constexpr bool REPORT_IN_UTF8 = true;
constexpr const char PROGRAM_NAME[] = "xaltep";
constexpr bool SLASH_QUESTION_HELP = false;
constexpr const char MORE_HELP[] = "More in the manual page: man xaltep.";
#endif

// The key argument as bytes: on Windows in the ANSI code page, as keys given
// on the command line have always been read; elsewhere as given.
const char *key_argument_bytes(const name_char *argument);
// Converts a file name for printing on the console into shown (size bytes).
void name_for_report(const name_char *name, char *shown, int size);

// Whether anything, even a symbolic link that leads nowhere, has the name.
bool file_exists(const name_char *name);
// Opens the input read-only; -1 when it cannot be opened or is a directory
// (errno EISDIR).
int file_open_input(const name_char *name);
// The input's length when the file system knows it; 0 when it does not (a
// pipe, a device, a /proc file), and the input is then read to its end. -1
// when it cannot be asked.
int64_t file_length(int fd);
// One read or write of at most count bytes: the count moved, or -1.
int file_read(int fd, unsigned char *buffer, int count);
int file_write(int fd, const unsigned char *buffer, int count);
void file_close(int fd);
