/*
 * Shared helpers for the end-to-end tests: a temporary Folder fixture, builders for the exact
 * lines the program should print, and a check on its standard error. Reference models of the
 * cipher compute the expected output without using the program. Further helpers make inputs:
 * awkward byte strings, pseudo-random plaintext, paths of a given length in bytes or UTF-16 units,
 * and shell-quoted words. ProgramForEveryone points XALTEP_PROGRAM at a world-readable copy of the
 * program while it lives and puts the old value back when it is destroyed.
 */
#include "e2e_support.h"

#include "launcher.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>

void Folder::SetUp() {
    // mkdtemp replaces the trailing XXXXXX in place, which is why the string's own buffer is
    // passed.
    std::string templ = ::testing::TempDir() + "xaltep_XXXXXX";
    ASSERT_NE(mkdtemp(&templ[0]), nullptr);
    dir = templ;
}

void Folder::TearDown() {
    std::filesystem::remove_all(dir);
}

void Folder::write(const std::string &name, const std::string &bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
}

std::string Folder::read(const std::string &name) const {
    return read_file(path(name));
}

bool Folder::exists(const std::string &name) const {
    std::error_code ec;
    // symlink_status makes a dangling link count as present; an error leaves the status unknown,
    // so the name reads as absent.
    return std::filesystem::exists(std::filesystem::symlink_status(path(name), ec));
}

const std::string READ_ERROR = "Read error in the file.\n";
const std::string WRITE_ERROR = "Error writing the file.\n";
const std::string KEY_ERROR = "Key error.\n";

std::string report(const std::string &in, const std::string &out, bool decrypt) {
    return "Input  file : \"" + in + "\"\nOutput file : \"" + out + "\"\n" +
           (decrypt ? "Decrypting ...\n" : "Encrypting ...\n");
}

std::string program_name() {
    return runs_natively() ? "xaltep" : "Xaltep.exe";
}

std::string usage_lines() {
    return "Xaltep v" XALTEP_VERSION
           " - Encrypts and decrypts a binary file with the Vigenere cipher.\n"
           "Usage: " +
           program_name() + " [-edfnqs] [-k file] [-o output] [filename.ext[.kmr]] [\"key\"]\n";
}

std::string cause_line(const std::string &name, const std::string &cause) {
    return program_name() + ": " + name + ": " + cause + "\n";
}

std::string windows_helper(const std::string &name) {
    return std::filesystem::path(program_path()).parent_path().string() + "/tests/" + name;
}

std::string system_cause(const std::string &native, unsigned long code) {
    if (runs_natively())
        return native;
    // The helper beside the program prints the system's text for the code. If it fails,
    // placeholder text is returned, so the comparison fails visibly and does not match an empty
    // cause.
    const std::string helper = windows_helper("system_messages.exe");
    RunResult r = run_launched(::testing::TempDir(), helper, {std::to_string(code)});
    EXPECT_EQ(r.status, 0) << helper << " gives no text for " << code;
    if (r.status != 0 || r.out.empty())
        return "(no text for system error " + std::to_string(code) + ")";
    return r.out.substr(0, r.out.size() - 1); // its line end
}

// Status 2 with output allows only the listed key messages. Any other status except 3 must leave
// standard error empty. Status 3 must give exactly one line that starts with the program name and
// a colon.
void expect_standard_error(const RunResult &r) {
    if (r.status == 2 && !r.err.empty()) {
        const bool code_page =
            r.err.rfind(program_name() + ": the key has letters that code page ", 0) == 0;
        const bool empty_key =
            r.err == program_name() + ": the key argument is empty\n" ||
            r.err.find(": the key file's first line is empty\n") != std::string::npos ||
            r.err.find(": the key file is empty\n") != std::string::npos;
        EXPECT_TRUE(code_page || empty_key) << r.err;
        return;
    }
    if (r.status != 3) {
        EXPECT_EQ(r.err, "") << "standard error stays silent";
        return;
    }
    EXPECT_EQ(r.err.rfind(program_name() + ": ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.err.back(), '\n') << r.err;
}

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> names_in(const std::string &dir) {
    std::vector<std::string> names;
    for (auto &entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string fixture(const std::string &name) {
    return read_file(std::string(XALTEP_FIXTURES) + "/" + name);
}

std::string model_encrypt(const std::string &plain, const std::string &key) {
    static const std::string pi = fixture("pi_digits.txt");
    // The key is cut to 2400 bytes and followed by a zero byte, so a key of length n repeats with
    // period n + 1; for the key "ab" the pad gets a, b, 0, a, b, 0 added.
    std::string ring = key.substr(0, 2400) + '\0';
    // Slot 2400 stays zero, so every 2401st plaintext byte passes through unchanged.
    std::string working(2401, '\0');
    for (size_t i = 0; i < 2400; i++)
        working[i] = static_cast<char>(pi[i] + ring[i % ring.size()]);
    std::string cipher = plain;
    for (size_t j = 0; j < plain.size(); j++)
        cipher[j] = static_cast<char>(plain[j] + working[j % 2401]);
    return cipher;
}

std::string model_decrypt(const std::string &cipher, const std::string &key) {
    // Encrypting zeros yields the key stream itself, which is then subtracted byte by byte modulo
    // 256.
    const std::string ring = model_encrypt(std::string(cipher.size(), '\0'), key);
    std::string plain = cipher;
    for (size_t i = 0; i < plain.size(); i++)
        plain[i] = static_cast<char>(static_cast<unsigned char>(cipher[i]) -
                                     static_cast<unsigned char>(ring[i]));
    return plain;
}

std::string awkward_bytes(size_t size) {
    // The explicit length keeps the final zero byte, which converting from the bare literal would
    // drop.
    static const std::string motif = std::string("\r\n\r\x1a\n\n\r\r\n\0", 10);
    std::string s;
    // Every byte value comes first, in order, so sizes of 256 or more contain all of them. After
    // that, every third byte comes from the motif and the rest from the mixing formula.
    for (int b = 0; b < 256 && s.size() < size; b++)
        s += static_cast<char>(b);
    for (size_t i = 0; s.size() < size; i++)
        s += i % 3 ? static_cast<char>(i * 131 + (i >> 9)) : motif[i % motif.size()];
    return s;
}

size_t name_length(const std::string &utf8, bool utf16_units) {
    if (!utf16_units)
        return utf8.size();
    size_t units = 0;
    for (unsigned char c : utf8)
        units += (c & 0xC0) == 0x80 ? 0 : c >= 0xF0 ? 2 : 1;
    return units;
}

std::string path_of_length(const std::string &base, size_t length, const std::string &letter,
                           bool utf16_units) {
    // Each folder stays below 240 bytes, and the last component keeps at least 20 units.
    const size_t max_bytes = 240;
    const size_t min_last = 20; // units the last component keeps at least
    const size_t letter_units = name_length(letter, utf16_units);
    const size_t most_letters = max_bytes / letter.size();
    std::string path = base;
    size_t used = name_length(base, utf16_units);
    // A letter with no units would never make progress, and a length too short for a separator
    // plus the minimum last component cannot be built.
    if (letter_units == 0 || used + 1 + min_last > length) {
        ADD_FAILURE() << "no path of " << length << " below " << base;
        return base;
    }
    // Units left for the last component, after its separator.
    for (size_t left = length - used - 1; left > most_letters * letter_units;
         left = length - used - 1) {
        // The minus one leaves room for the next separator. With a base of 10 units, letter "a"
        // and length 300, left is 289, which is above 240, so a 200-letter folder is made and used
        // becomes 211. Then left is 88 and the loop ends.
        size_t letters = std::min(most_letters * 5 / 6, (left - 1 - min_last) / letter_units);
        std::string folder;
        for (size_t i = 0; i < letters; i++)
            folder += letter;
        path += "/" + folder;
        used += 1 + letters * letter_units;
        // The folders are created on disk and only the last component is left to the caller.
        // create_directory returns false for a folder that already exists, and that case is
        // reported as a failure too.
        if (!std::filesystem::create_directory(path)) {
            ADD_FAILURE() << "cannot create " << path;
            return base;
        }
    }
    const size_t left = length - used - 1;
    std::string last;
    for (size_t i = 0; i < left / letter_units; i++)
        last += letter;
    // When a letter takes two units and one unit remains, an 'f' of one unit makes the length
    // exact.
    last.append(left % letter_units, 'f');
    return path + "/" + last;
}

bool locale_is_utf8() {
    // An empty locale name takes the environment's settings, so the codeset is the one the program
    // would run under. The call changes LC_CTYPE for the whole test process.
    setlocale(LC_CTYPE, "");
    return std::string(nl_langinfo(CODESET)) == "UTF-8";
}

ProgramForEveryone::ProgramForEveryone() {
    namespace fs = std::filesystem;
    std::string templ = ::testing::TempDir() + "xaltep_program_XXXXXX";
    // On any failure dir_ stays empty, so the destructor does nothing and XALTEP_PROGRAM is left
    // untouched.
    if (mkdtemp(&templ[0]) == nullptr)
        return;
    const std::string copy = templ + "/" + fs::path(program_path()).filename().string();
    std::error_code ec;
    fs::copy_file(program_path(), copy, ec);
    // mkdtemp makes the folder accessible only to its owner; 0755 on both the folder and the copy
    // lets other users reach and run it.
    if (ec || chmod(templ.c_str(), 0755) != 0 || chmod(copy.c_str(), 0755) != 0) {
        fs::remove_all(templ, ec);
        return;
    }
    // Whether the variable was set at all is kept along with its value, so the destructor can
    // restore it or remove it.
    const char *previous = getenv("XALTEP_PROGRAM");
    had_previous_ = previous != nullptr;
    previous_ = previous ? previous : "";
    setenv("XALTEP_PROGRAM", copy.c_str(), 1);
    dir_ = templ;
}

ProgramForEveryone::~ProgramForEveryone() {
    if (dir_.empty())
        return;
    if (had_previous_)
        setenv("XALTEP_PROGRAM", previous_.c_str(), 1);
    else
        unsetenv("XALTEP_PROGRAM");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

std::string shell_quoted(const std::string &word) {
    std::string q = "'";
    for (char c : word)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string plain_of(size_t size, unsigned seed) {
    std::string plain(size, '\0');
    // A linear congruential sequence seeded from the argument: the same seed always gives the same
    // bytes, and a shorter size yields a prefix of a longer one. Each byte is bits 23 to 30 of the
    // state.
    unsigned x = seed * 2654435761u + 12345u;
    for (size_t i = 0; i < size; i++) {
        x = x * 1103515245u + 12345u;
        plain[i] = static_cast<char>(x >> 23);
    }
    return plain;
}
