// A temporary folder to run the program in, and an independent model of the
// cipher built from pi's digits.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "launcher.h"

class Folder : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    std::string path(const std::string &name) const { return dir + "/" + name; }
    void write(const std::string &name, const std::string &bytes) const;
    std::string read(const std::string &name) const;
    bool exists(const std::string &name) const;
    std::string dir;
};

// The program's messages.
extern const std::string READ_ERROR;
extern const std::string WRITE_ERROR;
extern const std::string KEY_ERROR;
// The three report lines of a run that reads in and writes out.
std::string report(const std::string &in, const std::string &out, bool decrypt);
// The name the program calls itself by: xaltep, or Xaltep.exe for the
// Windows build.
std::string program_name();
// The banner and the usage line, as the program prints them.
std::string usage_lines();
// The line a failure writes on standard error: the file's name and the cause.
std::string cause_line(const std::string &name, const std::string &cause);
// A helper built for Windows beside the program, such as
// tests/system_messages.exe, for the tests under Wine.
std::string windows_helper(const std::string &name);
// Windows' codes for the errors the tests provoke.
constexpr unsigned long FILE_NOT_FOUND = 2, ACCESS_DENIED = 5, DISK_FULL = 112;
// A cause in the system's words: natively strerror's text, native; for the
// Windows build the text FormatMessageW gives for the system error code,
// asked of tests/system_messages.exe beside the program.
std::string system_cause(const std::string &native, unsigned long code);
// Standard error as a run leaves it: silent, unless the run failed on a file
// (status 3), and then one line that begins with the program's name, or on a
// key (status 2) a code page refused or that is empty.
void expect_standard_error(const RunResult &r);

std::string read_file(const std::string &path);
// The names in dir, sorted, hidden ones included.
std::vector<std::string> names_in(const std::string &dir);

// word quoted for the shell, as one word whatever it holds.
std::string shell_quoted(const std::string &word);
std::string fixture(const std::string &name);
// Encrypts plain with key as the cipher is defined, from the pi fixture.
std::string model_encrypt(const std::string &plain, const std::string &key);
// The model's decryption: each byte less the key ring's byte, which the ring
// of zero bytes encrypted shows.
std::string model_decrypt(const std::string &cipher, const std::string &key);
// Bytes of every value, CR LF pairs, lone CR and LF, and 0x1A.
std::string awkward_bytes(size_t size);
// The plain bytes of a test file: every value, in no simple run; another
// seed, other bytes.
std::string plain_of(size_t size, unsigned seed = 1);

// The length of a UTF-8 name as a build's name buffer counts it: in UTF-16
// units for the Windows build, in bytes for the native one.
size_t name_length(const std::string &utf8, bool utf16_units);
// A path below base of exactly length (as name_length counts it), through
// folders it creates; the last component is not created. Every component
// repeats letter (one UTF-8 character), the last one filled up with 'f' when
// a single unit is left over, and holds at most 240 bytes, so that a name one
// Linux directory entry holds (255 bytes) has room for ".kmr" and more.
std::string path_of_length(const std::string &base, size_t length, const std::string &letter,
                           bool utf16_units);
// Whether the environment's locale (LC_ALL, LC_CTYPE, LANG) uses UTF-8, the
// character set Wine then maps file names through.
bool locale_is_utf8();

// While it lives, the program under test is a copy in a folder that every
// user may enter, for runs as another user: the build's own folders may be
// closed to others (a clone in /root, say).
class ProgramForEveryone {
  public:
    ProgramForEveryone();
    ~ProgramForEveryone();
    ProgramForEveryone(const ProgramForEveryone &) = delete;
    ProgramForEveryone &operator=(const ProgramForEveryone &) = delete;
    bool ready() const { return !dir_.empty(); }

  private:
    std::string dir_;
    std::string previous_;
    bool had_previous_ = false;
};
