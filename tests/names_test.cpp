// Names outside ASCII. The native build takes names as bytes and opens every
// name as given. The Windows build takes its command line in wide characters
// and opens files through the wide calls, so it too opens every name as
// given: a name outside the ANSI code page (1252 under Wine) opens, and a
// name the ANSI page would map to a look-alike ("ĕ" to "e", full-width "ｋ"
// to "k", "＂" to '"', "＼" to '\') never leads to the look-alike. The key
// argument stays in the ANSI code page on Windows, and the report shows the
// names in the OEM one.
#include <algorithm>
#include <climits>
#include <filesystem>
#include <set>
#include <sstream>

#include "e2e_support.h"
#include "launcher.h"

static bool is_ascii(char c) {
    return static_cast<unsigned char>(c) < 0x80;
}

// The name between the quotes of a report line, or "" with a failure.
static std::string quoted_after(const std::string &line, const std::string &label) {
    const std::string prefix = label + " : \"";
    if (line.compare(0, prefix.size(), prefix) != 0 || line.size() <= prefix.size() ||
        line.back() != '"') {
        ADD_FAILURE() << "not a report line: " << line;
        return "";
    }
    return line.substr(prefix.size(), line.size() - prefix.size() - 1);
}

// Natively the report shows the names as given. The Windows build shows them
// in the OEM code page, which renders letters outside it as it sees fit; but
// the ASCII at either end of a name stays as it is, and the output name is
// shown as the input's with ".kmr" added, or with the extension as typed
// removed.
static void expect_report(const std::string &out, const std::string &in_name,
                          const std::string &out_name, bool decrypt) {
    if (runs_natively()) {
        EXPECT_EQ(out, report(in_name, out_name, decrypt));
        return;
    }
    std::istringstream lines(out);
    std::string in_line, out_line, direction, rest;
    std::getline(lines, in_line);
    std::getline(lines, out_line);
    std::getline(lines, direction);
    std::getline(lines, rest, '\0');
    const std::string shown_in = quoted_after(in_line, "Input  file");
    const std::string shown_out = quoted_after(out_line, "Output file");
    EXPECT_EQ(direction, decrypt ? "Decrypting ..." : "Encrypting ...") << out;
    EXPECT_EQ(rest, "") << out;
    if (decrypt) {
        EXPECT_EQ(shown_in, shown_out + in_name.substr(out_name.size()));
    } else {
        EXPECT_EQ(shown_out, shown_in + ".kmr");
    }

    size_t head = 0, tail = 0;
    while (head < in_name.size() && is_ascii(in_name[head]))
        head++;
    while (tail < in_name.size() - head && is_ascii(in_name[in_name.size() - 1 - tail]))
        tail++;
    EXPECT_EQ(shown_in.substr(0, head), in_name.substr(0, head)) << shown_in;
    EXPECT_GE(shown_in.size(), head + tail) << shown_in;
    if (shown_in.size() >= tail) {
        EXPECT_EQ(shown_in.substr(shown_in.size() - tail), in_name.substr(in_name.size() - tail));
    }
}

// Under Wine, names pass between Linux and Windows through the locale's
// character set; the names here are UTF-8.
class Names : public Folder {
  protected:
    void SetUp() override {
        Folder::SetUp();
        if (!runs_natively() && !locale_is_utf8())
            GTEST_SKIP() << "Wine maps file names through a UTF-8 locale only";
    }

    RunResult run(const std::vector<std::string> &args) {
        RunResult r = run_program(dir, args);
        expect_standard_error(r);
        return r;
    }

    // Every file and folder below the folder, by its path relative to it.
    std::set<std::string> entries() const {
        std::set<std::string> found;
        for (const auto &e : std::filesystem::recursive_directory_iterator(dir))
            found.insert(e.path().string().substr(dir.size() + 1));
        return found;
    }

    // Files whose names the ANSI code page would confuse with another's,
    // each holding its own name; folders in their names are created.
    void plant(const std::vector<std::string> &names) const {
        for (const auto &name : names) {
            std::filesystem::create_directories(std::filesystem::path(path(name)).parent_path());
            write(name, "look-alike " + name);
        }
    }

    void expect_untouched(const std::vector<std::string> &names) const {
        for (const auto &name : names)
            EXPECT_EQ(read(name), "look-alike " + name) << name;
    }
};

// Encrypting a file and decrypting the result, with ".kmr" in any ASCII case,
// writes under the names given and nowhere else.
struct RoundTripCase {
    std::string name;
    std::string extension; // how the encrypted file is renamed for decryption
};

class NameRoundTrip : public Names, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(NameRoundTrip, EachWayUnderTheNameGiven) {
    const RoundTripCase c = GetParam();
    const std::string plain = awkward_bytes(3000);
    const std::string encrypted = c.name + ".kmr";
    write(c.name, plain);
    RunResult r = run({c.name, "key"});
    ASSERT_EQ(r.status, 0) << r.out;
    expect_report(r.out, c.name, encrypted, false);
    EXPECT_TRUE(read(encrypted) == model_encrypt(plain, "key"));
    EXPECT_EQ(entries(), (std::set<std::string>{c.name, encrypted}));

    const std::string renamed = c.name + c.extension;
    std::filesystem::rename(path(encrypted), path(renamed));
    std::filesystem::remove(path(c.name));
    r = run({renamed, "key"});
    ASSERT_EQ(r.status, 0) << r.out;
    expect_report(r.out, renamed, c.name, true);
    EXPECT_TRUE(read(c.name) == plain);
    EXPECT_EQ(entries(), (std::set<std::string>{renamed, c.name}));
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, NameRoundTrip,
    ::testing::Values(RoundTripCase{"\xCE\xB1\xCE\xB2\xCE\xB3.dat", ".kmr"}, // Greek
                      RoundTripCase{"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 "
                                    "\xD0\xBC\xD0\xB8\xD1\x80.dat",
                                    ".KMR"},                                         // Cyrillic
                      RoundTripCase{"\xE5\xA0\xB1\xE5\x91\x8A\xE6\x9B\xB8", ".Kmr"}, // CJK
                      // e-acute (in the ANSI page) beside omega and a character
                      // outside the 16-bit range, two UTF-16 units
                      RoundTripCase{"caf\xC3\xA9 \xCF\x89 \xF0\x9D\x84\x9E.dat", ".kMR"}));

// A name and the names the ANSI code page would turn it into: only the named
// file is read, and only the output named after it is written.
struct LookAlikeCase {
    std::string name;
    std::string output;
    bool decrypt;
    std::vector<std::string> look_alikes;
};

class LookAlikeName : public Names, public ::testing::WithParamInterface<LookAlikeCase> {};

TEST_P(LookAlikeName, OnlyTheNamedFileIsTransformed) {
    const LookAlikeCase c = GetParam();
    const std::string plain = awkward_bytes(3000);
    const std::string cipher = model_encrypt(plain, "key");
    plant(c.look_alikes);
    write(c.name, c.decrypt ? cipher : plain);
    std::set<std::string> expected = entries();
    expected.insert(c.output);

    RunResult r = run({c.name, "key"});
    ASSERT_EQ(r.status, 0) << r.out;
    expect_report(r.out, c.name, c.output, c.decrypt);
    EXPECT_TRUE(read(c.output) == (c.decrypt ? plain : cipher));
    expect_untouched(c.look_alikes);
    EXPECT_EQ(entries(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    BestFit, LookAlikeName,
    ::testing::Values(
        // e-breve, which the ANSI page takes for e
        LookAlikeCase{
            "r\xC4\x95sum\xC4\x95.txt", "r\xC4\x95sum\xC4\x95.txt.kmr", false, {"resume.txt"}},
        LookAlikeCase{
            "r\xC4\x95sum\xC4\x95.kmr", "r\xC4\x95sum\xC4\x95", true, {"resume.kmr", "resume"}},
        LookAlikeCase{
            "r\xC4\x95sum\xC4\x95.KMR", "r\xC4\x95sum\xC4\x95", true, {"resume.KMR", "resume"}},
        // full-width k, m, r: not the extension, so the file is encrypted
        LookAlikeCase{"notes.\xEF\xBD\x8B\xEF\xBD\x8D\xEF\xBD\x92",
                      "notes.\xEF\xBD\x8B\xEF\xBD\x8D\xEF\xBD\x92.kmr",
                      false,
                      {"notes.kmr", "notes"}},
        // full-width quotation mark, which the ANSI page makes '"', beside a
        // space that makes the name quoted on the command line
        LookAlikeCase{"q\xEF\xBC\x82 r.txt", "q\xEF\xBC\x82 r.txt.kmr", false, {"q", "q\" r.txt"}},
        // full-width reverse solidus: no folder separator
        LookAlikeCase{"a\xEF\xBC\xBCz.txt", "a\xEF\xBC\xBCz.txt.kmr", false, {"a/z.txt"}}));

// A missing name is a read error even when a look-alike exists, and nothing
// is created or changed.
struct MissingCase {
    std::string name;
    std::vector<std::string> look_alikes;
};

class MissingNonAsciiName : public Names, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingNonAsciiName, ReadErrorAndNothingCreated) {
    const MissingCase c = GetParam();
    plant(c.look_alikes);
    const std::set<std::string> before = entries();
    RunResult r = run({c.name, "key"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, READ_ERROR);
    expect_untouched(c.look_alikes);
    EXPECT_EQ(entries(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Names, MissingNonAsciiName,
    ::testing::Values(MissingCase{"\xCE\xBB\xCE\xB5\xCE\xAF\xCF\x80\xCE\xB5\xCE\xB9.txt", {}},
                      MissingCase{"\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB.KMR", {}},
                      MissingCase{"r\xC4\x95sum\xC4\x95.txt", {"resume.txt"}},
                      MissingCase{"r\xC4\x95sum\xC4\x95.kmr", {"resume.kmr", "resume"}}));

// The key argument: natively its bytes as given (UTF-8); on Windows its bytes
// in the ANSI code page, 1252, where the euro sign is 0x80.
struct KeyCase {
    std::string typed;       // UTF-8
    std::string windows_key; // code page 1252
};

class KeyArgumentBytes : public Names, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyArgumentBytes, AnsiCodePageOnWindows) {
    const KeyCase c = GetParam();
    const std::string plain = awkward_bytes(3000);
    write("a.txt", plain);
    RunResult r = run({"a.txt", c.typed});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string key = runs_natively() ? c.typed : c.windows_key;
    EXPECT_TRUE(read("a.txt.kmr") == model_encrypt(plain, key));
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyArgumentBytes,
                         ::testing::Values(KeyCase{"p\xC3\xA4sswort", "p\xE4sswort"},
                                           KeyCase{"\xE2\x82\xACuro", "\x80uro"},
                                           KeyCase{"\xC5\x92uvre \xC3\xBF", "\x8Cuvre \xFF"}));

// The longest input name whose output still fits the name buffer, and the
// first that does not, with letters outside ASCII. The buffer holds PATH_MAX
// bytes natively and 260 UTF-16 units (MAX_PATH) on Windows, the
// terminating zero included.
struct LetterCase {
    const char *label;
    std::string letter; // UTF-8
};

class LongNonAsciiName : public Names, public ::testing::WithParamInterface<LetterCase> {};

TEST_P(LongNonAsciiName, LongestOutputFitsOneMoreDoesNot) {
    const bool utf16 = !runs_natively();
    const size_t longest_output = (utf16 ? 260 : PATH_MAX) - 1;
    const std::string fits = path_of_length(dir, longest_output - 4, GetParam().letter, utf16);
    const std::string too_long = fits + "g";
    ASSERT_EQ(name_length(fits + ".kmr", utf16), longest_output);
    const std::string plain = awkward_bytes(3000);
    write(fits.substr(dir.size() + 1), plain);
    write(too_long.substr(dir.size() + 1), plain);
    std::set<std::string> expected = entries();
    expected.insert(fits.substr(dir.size() + 1) + ".kmr");

    RunResult r = run({fits, "key"});
    ASSERT_EQ(r.status, 0) << r.out;
    expect_report(r.out, fits, fits + ".kmr", false);
    EXPECT_TRUE(read_file(fits + ".kmr") == model_encrypt(plain, "key"));

    r = run({too_long, "key"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, WRITE_ERROR);
    EXPECT_EQ(entries(), expected) << "only the two inputs and the first output";
}

INSTANTIATE_TEST_SUITE_P(Letters, LongNonAsciiName,
                         ::testing::Values(
                             // e-acute, in the ANSI page; omega; a CJK ideograph; a
                             // character outside the 16-bit range, two UTF-16 units
                             LetterCase{"Latin", "\xC3\xA9"}, LetterCase{"Greek", "\xCF\x89"},
                             LetterCase{"Cjk", "\xE8\xAA\x9E"},
                             LetterCase{"Astral", "\xF0\x9D\x84\x9E"}),
                         [](const auto &info) { return std::string(info.param.label); });

// Control characters in a name are shown escaped, so that a name cannot set
// the window title, clear the screen or forge report lines: the report holds
// no control byte and exactly its three lines. The file is still read and
// written under its own name. Windows names hold no C0 character; a C1
// character is shown there as the OEM code page has it: '?'.
struct ControlCase {
    const char *label;
    std::string name;
    std::string shown;
    std::string windows_shown; // "" when Windows cannot hold the name
};

class ControlCharacters : public Names, public ::testing::WithParamInterface<ControlCase> {};

static bool is_control_byte(const std::string &s, size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const bool c1 =
        c == 0xC2 && i + 1 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xE0) == 0x80;
    return (c < 0x20 && c != '\n') || c == 0x7F || c1;
}

TEST_P(ControlCharacters, ShownEscapedFileUnderItsOwnName) {
    const ControlCase c = GetParam();
    if (!runs_natively() && c.windows_shown.empty())
        GTEST_SKIP() << "Windows names hold no C0 control character";
    const std::string plain = awkward_bytes(3000);
    write(c.name, plain);
    RunResult r = run({c.name, "key"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string shown = runs_natively() ? c.shown : c.windows_shown;
    EXPECT_EQ(r.out, report(shown, shown + ".kmr", false));
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3) << r.out;
    for (size_t i = 0; i < r.out.size(); i++)
        ASSERT_FALSE(is_control_byte(r.out, i)) << "byte " << i << " of " << r.out;
    EXPECT_TRUE(read(c.name + ".kmr") == model_encrypt(plain, "key"));
    EXPECT_EQ(entries(), (std::set<std::string>{c.name, c.name + ".kmr"}));
}

INSTANTIATE_TEST_SUITE_P(
    Names, ControlCharacters,
    ::testing::Values(
        ControlCase{"WindowTitle", "t\x1B]0;owned\x07.txt", "t\\x1b]0;owned\\x07.txt", ""},
        ControlCase{"ClearScreen", "\x1B[2Jclear", "\\x1b[2Jclear", ""},
        ControlCase{"CarriageReturn", "cr\rEncrypting ...", "cr\\x0dEncrypting ...", ""},
        ControlCase{"ForgedLine", "nl\nOutput file : \"forged", "nl\\x0aOutput file : \"forged",
                    ""},
        ControlCase{"Backspaces", "abc\b\b\bxyz", "abc\\x08\\x08\\x08xyz", ""},
        ControlCase{"Delete", "del\x7F.txt", "del\\x7f.txt", "del\\x7f.txt"},
        ControlCase{"C1Csi",
                    "c1\xC2\x9B"
                    "2J.txt",
                    "c1\\xc2\\x9b2J.txt", "c1?2J.txt"},
        // no control character: exactly as before
        ControlCase{"Plain", "plain name.txt", "plain name.txt", "plain name.txt"},
        ControlCase{"Utf8", "caf\xC3\xA9 \xCF\x89\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1.txt",
                    "caf\xC3\xA9 \xCF\x89\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1.txt",
                    "caf\x82 ?\xE6??\xE0.txt"}),
    [](const auto &info) { return std::string(info.param.label); });

// The report's buffer holds the longest name escaped whole: a path that just
// fits the name buffer, made of DEL characters, each shown as four.
TEST_F(Names, LongestEscapedNameIsShownWhole) {
    const bool utf16 = !runs_natively();
    const size_t longest_output = (utf16 ? 260 : PATH_MAX) - 1;
    const std::string fits = path_of_length(dir, longest_output - 4, "\x7F", utf16);
    write(fits.substr(dir.size() + 1), "plain");
    RunResult r = run({fits, "key"});
    ASSERT_EQ(r.status, 0) << r.out;
    std::string shown;
    for (char c : fits)
        shown += c == '\x7F' ? std::string("\\x7f") : std::string(1, c);
    EXPECT_TRUE(r.out == report(shown, shown + ".kmr", false)) << r.out.size() << " bytes";
    EXPECT_EQ(read_file(fits + ".kmr"), model_encrypt("plain", "key"));
}
