#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "beginnings/beginnings.h"
#include "name_of.h"
#include "output/output_name.h"

static const Beginning *entry_for(const std::string &name) {
    return expected_beginning(name_of(name).c_str());
}

static std::string kind_of(const std::string &name) {
    const Beginning *entry = entry_for(name);
    return entry == nullptr ? "(not judged)" : beginning_kind(entry);
}

// Whether the file named name, of length bytes of which the first are given,
// begins as its name says; length 0 for a file of unknown length.
static bool judged_fit(const std::string &name, const std::string &bytes, long long length) {
    return begins_as(entry_for(name), reinterpret_cast<const unsigned char *>(bytes.data()),
                     static_cast<int>(bytes.size()), length);
}

// The same, for a whole file.
static bool fits(const std::string &name, const std::string &bytes) {
    return judged_fit(name, bytes, static_cast<long long>(bytes.size()));
}

// The first bytes of a file that a library or tool of its format wrote
// (tests/fixtures/make_beginnings.py).
static std::string made(const std::string &extension) {
    std::ifstream in(std::string(XALTEP_FIXTURES) + "/beginnings/" + extension, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_FALSE(bytes.str().empty()) << extension;
    return bytes.str();
}

// The byte of a key's ring at a position of the file: the working key is 2400
// bytes of the ring (the key and a zero, over and over) and a zero, repeated.
static unsigned char ring_byte(const std::string &key, size_t at) {
    size_t i = at % 2401;
    return i == 2400 || i % (key.size() + 1) == key.size() ? 0 : key[i % (key.size() + 1)];
}

// A file encrypted with one key and decrypted with another: every byte moves
// by the first key's ring byte less the second's (the pad of pi's digits that
// the working keys add cancels out).
static std::string wrong_key(const std::string &plain, const std::string &right,
                             const std::string &wrong) {
    std::string out = plain;
    for (size_t i = 0; i < out.size(); i++)
        out[i] = static_cast<char>(out[i] + ring_byte(right, i) - ring_byte(wrong, i));
    return out;
}

static std::string shifted(const std::string &plain, int by) {
    std::string out = plain;
    for (char &c : out)
        c = static_cast<char>(c + by);
    return out;
}

// What wrong keys make of a file: a slip of the first letter's case, another
// first letter, another key, and every byte moved by a few values.
static std::vector<std::string> garbled(const std::string &plain) {
    const std::string right = "Tr0ub4dor&3";
    return {wrong_key(plain, right, "tr0ub4dor&3"), wrong_key(plain, right, "Er0ub4dor&3"),
            wrong_key(plain, right, "correct horse battery staple"), shifted(plain, 1),
            shifted(plain, -3)};
}

static std::string repeated(const std::string &s, size_t size) {
    std::string out;
    while (out.size() < size)
        out += s;
    return out.substr(0, size);
}

// Lines of text made from a pattern, each '%' a number of one to five digits
// that changes from line to line, up to size bytes: lines of many lengths,
// as in a real file, where a line's end falls anywhere.
static std::string numbered(const std::string &pattern, size_t size) {
    std::string out;
    for (long line = 1; out.size() < size; line++)
        for (char c : pattern) {
            static const long limits[] = {10, 100, 1000, 10000, 100000};
            out += c == '%' ? std::to_string(line * 40503 % limits[line % 5]) : std::string(1, c);
        }
    return out.substr(0, size);
}

// An ISO base media box or a QuickTime atom: its size, its type, its body.
static std::string box(const std::string &type, const std::string &body) {
    size_t size = 8 + body.size();
    std::string out;
    for (int shift : {24, 16, 8, 0})
        out += static_cast<char>(size >> shift & 0xff);
    return out + type + body;
}

static std::string utf16(const std::string &ascii, bool big_endian) {
    std::string out = big_endian ? "\xfe\xff" : "\xff\xfe";
    for (char c : ascii)
        out += big_endian ? std::string(1, '\0') + c : std::string(1, c) + '\0';
    return out;
}

static std::string utf32(const std::string &ascii, bool big_endian) {
    std::string out = big_endian ? std::string("\0\0\xfe\xff", 4) : std::string("\xff\xfe\0\0", 4);
    for (char c : ascii)
        out += big_endian ? std::string(3, '\0') + c : c + std::string(3, '\0');
    return out;
}

static const std::string PROSE = "Dear Anna,\nthe figures for week % are in the table below; "
                                 "the totals match the bank's.\r\n\tItem %: 40.50\n"
                                 "See you on Monday at 10:30.\n";
static const std::string MOVIE = box("free", std::string(8, '\0')) + box("mdat", "\x01\x02\x03");
static const std::string OLE = std::string("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", 8) +
                               std::string(16, '\0') + std::string("\x3e\x00\x03\x00\xfe\xff", 6);
static const std::string MP3_FRAME = std::string("\xff\xfb\x90\x64\x00\x00\x00\x00", 8);

struct Sample {
    std::string name;
    std::string bytes;
};

static std::vector<Sample> samples() {
    return {
        {"report.pdf", "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<< /Type /Catalog >>\nendobj\n"},
        {"photo.png", made("png")},
        {"photo.jpg", made("jpg")},
        {"photo.JPEG", made("jpg")},
        {"anim.gif", made("gif")},
        {"archive.zip", made("zip")},
        {"letter.docx", made("docx")},
        {"sheet.xlsx", made("docx")},
        {"slides.pptx", made("docx")},
        {"letter.odt", made("epub")},
        {"sheet.ods", made("epub")},
        {"slides.odp", made("epub")},
        {"book.epub", made("epub")},
        {"tool.jar", made("zip")},
        {"app.apk", made("zip")},
        {"letter.doc", OLE},
        {"sheet.xls", OLE},
        {"slides.ppt", OLE},
        {"backup.7z", std::string("7z\xbc\xaf\x27\x1c\x00\x04\x8d\x9b\xd5\x0f", 12)},
        {"backup.rar", std::string("Rar!\x1a\x07\x00\xcf\x90\x73\x00\x00\x0d", 13)},
        {"backup5.rar", std::string("Rar!\x1a\x07\x01\x00\x33\x92\xb5\xe5", 12)},
        {"notes.gz", made("gz")},
        {"backup.tgz", made("tgz")},
        {"notes.bz2", made("bz2")},
        {"notes.xz", made("xz")},
        {"notes.zst", made("zst")},
        {"setup.exe", std::string("MZ\x90\x00\x03\x00\x00\x00\x04\x00", 10)},
        {"helper.dll", std::string("MZ\x90\x00\x03\x00\x00\x00\x04\x00", 10)},
        {"song.mp3", std::string("ID3\x04\x00\x00\x00\x00\x01\x00", 10)},
        {"frames.mp3", MP3_FRAME},
        {"film.mp4", box("ftyp", std::string("isom\0\0\x02\0isomiso2mp41", 20)) + MOVIE},
        {"song.m4a", box("ftyp", std::string("M4A \0\0\0\0M4A mp42isom", 20)) + MOVIE},
        {"clip.mov", box("ftyp", std::string("qt  \x20\x05\x03\0qt  ", 12)) + MOVIE},
        {"old.mov", box("moov", box("mvhd", std::string(100, '\0'))) + MOVIE},
        {"tone.wav", made("wav")},
        {"clip.avi", std::string("RIFF\x00\x10\x00\x00"
                                 "AVI LIST",
                                 16)},
        {"photo.webp", made("webp")},
        {"scan.bmp", made("bmp")},
        {"scan.tif", made("tif")},
        {"scan.tiff", made("tif")},
        {"song.flac", std::string("fLaC\x00\x00\x00\x22\x10\x00", 10)},
        {"song.ogg", std::string("OggS\x00\x02\x00\x00\x00\x00", 10)},
        {"letter.rtf", "{\\rtf1\\ansi\\deff0 {\\fonttbl {\\f0 Times;}}\\f0 Hello.\\par }"},
        {"data.sqlite", made("sqlite")},
        {"data.sqlite3", made("sqlite")},
        {"notes.txt", numbered(PROSE, 4096)},
        {"table.csv", "date,item,amount\r\n" + numbered("2024-03-%,\"Paper, A4\",%.50\r\n", 4096)},
        {"README.md", numbered("# Notes %\n\n- one `thing`\n- another, *said* % times\n", 4096)},
        {"run.log", numbered("2024-03-01 10:%:02 \x1b[31mERROR\x1b[0m disk % full\n", 4096)},
        {"data.json", numbered("{\"name\": \"Anna\", \"items\": [%, 2],\n \"ok\": true},\n", 4096)},
        {"data.xml", "<?xml version=\"1.0\"?>\n<list>\n" +
                         numbered("  <item id=\"%\">A &amp; B</item>\n", 4096)},
        {"page.html", "<!DOCTYPE html>\n" + numbered("<p class=\"x\">Hello, world %.</p>\n", 4096)},
        {"page.htm", "<html><body>\n" + numbered("<p>Caf\xe9 cr\xe8me, % &euro;</p>\n", 4096)},
        {"setup.ini", numbered("[part%]\r\nname = Anna\r\npath = C:\\Temp\\%\r\n", 4096)},
        {"utf16le.txt", utf16(numbered(PROSE, 2048), false)},
        {"utf16be.txt", utf16(numbered(PROSE, 2048), true)},
        {"utf32le.txt", utf32(numbered(PROSE, 1024), false)},
        {"utf32be.txt", utf32(numbered(PROSE, 1024), true)},
        {"latin1.txt", numbered("Caf\xe9 %, cr\xe8me br\xfbl\xe9\x65, \xa3%.\n", 4096)},
        {"cp1252.txt", numbered("\x93Quoted\x94 \x80%\x96 ok\x85\n", 4096)},
        {"utf8.txt", "\xef\xbb\xbf" + numbered("Gr\xc3\xbc\xc3\x9f\x65 \xe2\x82\xac %\n", 4096)},
        {"dos.txt", numbered(PROSE, 4096) + "\x1a"},
        {"printout.txt", numbered("Page %\r\n\x0c\tend\x7f\n", 4096)},
    };
}

// The right key's bytes begin as their name says; what wrong keys make of
// them does not.
TEST(Beginnings, RightKeyFitsWrongKeysDoNot) {
    for (const Sample &s : samples()) {
        ASSERT_NE(entry_for(s.name), nullptr) << s.name;
        EXPECT_TRUE(fits(s.name, s.bytes)) << s.name;
        const std::vector<std::string> wrong = garbled(s.bytes);
        for (size_t i = 0; i < wrong.size(); i++)
            EXPECT_FALSE(fits(s.name, wrong[i])) << s.name << ", wrong key " << i;
    }
}

struct KindCase {
    std::string name;
    std::string kind;
};

// The extension of the file's own name, in any ASCII case, and the kind the
// messages name; other names are not judged.
TEST(Beginnings, KindByExtension) {
    const std::string none = "(not judged)";
    const KindCase cases[] = {
        {"report.pdf", "a PDF file"},
        {"REPORT.PDF", "a PDF file"},
        {"Photo.JpEg", "a JPEG file"},
        {"dir/a.MP3", "an MP3 file"},
        {"x.tar.gz", "a gzip file"},
        {"a.tgz", "a gzip file"},
        {"book.EPUB", "an EPUB file"},
        {"setup.exe", "an EXE file"},
        {"notes.txt", "a text file"},
        {"Page.HTM", "a text file"},
        {"data.sqlite3", "an SQLite file"},
        {"a.7z", "a 7z file"},
        // SQLite is one of many formats named .db
        {"thumbs.db", none},
        // decryption's outputs have .kmr removed; an encrypted file is never judged
        {"report.pdf.kmr", none},
        {"report.kmr", none},
        {"data.bin", none},
        {"archive.tar", none},
        {"README", none},
        {"a.", none},
        {"a.pdfx", none},
        {"a.pd", none},
        {"report.pdf~", none},
        {"a.sqlite33", none},
        // a bare extension is a hidden file's whole name; a folder's is not the file's
        {".pdf", none},
        {"dir/.txt", none},
        {"dir.pdf/notes", none},
        // 0xD4 and 0xE4 are 'T' and 'd' with the top bit set: no folding but ASCII's
        {"a.\xd4xt", none},
        {"a.p\xe4"
         "f",
         none},
    };
    for (const KindCase &c : cases)
        EXPECT_EQ(kind_of(c.name), c.kind) << c.name;
    // On Windows a character whose low byte is an extension's letter.
    if (sizeof(name_char) > 1) {
        Name name = name_of("a.tx") + static_cast<name_char>(0x0174);
        EXPECT_EQ(expected_beginning(name.c_str()), nullptr);
    }
}

// The name judged is the output's, formed from the input's.
TEST(Beginnings, DecryptionsOutputName) {
    name_char out[64];
    Direction direction = ENCRYPT;
    ASSERT_TRUE(form_output_name(name_of("dir/Report.PDF.KMR").c_str(), out, 64, &direction));
    ASSERT_EQ(direction, DECRYPT);
    const Beginning *entry = expected_beginning(out);
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(beginning_kind(entry), "a PDF file");
}

// Beginnings the formats allow, and near misses they do not.
TEST(Beginnings, WhatFormatsAllow) {
    const std::string junk = shifted(repeated(PROSE, 2000), 7);
    const struct {
        std::string name;
        std::string bytes;
        bool fit;
    } cases[] = {
        {"a.pdf", junk.substr(0, 600) + "%PDF-1.4\n", true},
        {"a.pdf", junk.substr(0, 1019) + "%PDF-1.4\n" + junk, true},
        {"a.pdf", junk.substr(0, 1020) + "%PDF-1.4\n" + junk, false},
        {"a.pdf", junk.substr(0, 300), false},
        {"a.pdf", "%PDF", true},
        {"a.pdf", "%PDF-", true},
        {"a.pdf", "%PDx-1.4\n", false},
        {"a.mov", std::string("\0\0\0\x08moov", 8), true},
        {"a.mov", std::string("\0\0\0\x08mdat", 8), true},
        {"a.mov", std::string("\0\0\0\x08wide", 8), true},
        // a box's size: at least its header, within the file, 0 to its end,
        // 1 for a 64-bit size; ftyp's 16 bytes at least, in steps of 4
        {"a.mp4", box("ftyp", std::string("isom\0\0\0\0", 8)) + MOVIE, true},
        {"a.mp4", box("ftyp", "isom") + MOVIE, false},
        {"a.mp4", box("ftyp", std::string("isom\0\0\0\0mp4", 11)) + MOVIE, false},
        {"a.mp4", box("ftyp", std::string("isom\0\0\0\0mp41isom", 16)), true},
        {"a.mp4", box("ftyp", std::string("isom\0\0\0\0mp41isom", 16)).substr(0, 20), false},
        {"a.mp4", std::string("\0\0\0\0ftypisom\0\0\0\0", 16), true},
        {"a.mov", std::string("\0\0\0\0mdat\x01\x02", 10), true},
        {"a.mov", std::string("\0\0\0\x01mdat\0\0\0\0\0\0\x01\0", 16), true},
        {"a.mov", std::string("\0\0\0\x07wide\0\0", 10), false},
        {"a.mov", std::string("\0\x01\0\0moov\0\0", 10), false},
        {"a.mp4", std::string("\0\0\0\x08moov", 8), false},
        {"a.wav", std::string("RF64\xff\xff\xff\xffWAVE", 12), true},
        {"a.wav", std::string("RIFF\x04\0\0\0AVI ", 12), false},
        {"a.avi", std::string("RIFF\x04\0\0\0WAVE", 12), false},
        {"a.webp", std::string("RIFF\x04\0\0\0WAVE", 12), false},
        {"a.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'), true},
        {"a.zip", std::string("PK\x07\x08PK\x03\x04", 8), true},
        {"a.docx", std::string("PK\x01\x02", 4), false},
        {"a.rar", std::string("Rar!\x1a\x07\x02", 7), false},
        {"a.tif", std::string("MM\0*\0\0\0\x08", 8), true},
        {"a.tif", std::string("II+\0\x08\0\0\0", 8), true},
        {"a.tiff", std::string("MM\0+\0\x08\0\0", 8), true},
        {"a.tif", std::string("MI*\0", 4), false},
        {"a.zst", std::string("\x5a\x2a\x4d\x18\x04\0\0\0", 8), true},
        {"a.zst", std::string("\x60\x2a\x4d\x18\x04\0\0\0", 8), false},
        {"a.flac", std::string("ID3\x04\0\0\0\0\0\x0a", 10), true},
        {"a.gif", "GIF87a\x01\x00", true},
        {"a.gif", "GIF88a\x01\x00", false},
        {"a.gz", std::string("\x1f\x8b\x07\x00", 4), false},
        {"a.bz2", "BZh0", false},
        // MPEG-2 and MPEG-2.5 layer III, MPEG-1 layer II; then the reserved
        // version, the reserved layer, a bad bitrate, a bad sampling rate
        {"a.mp3", std::string("\xff\xf3\x64\x44", 4), true},
        {"a.mp3", std::string("\xff\xe3\x18\xc4", 4), true},
        {"a.mp3", std::string("\xff\xfd\x80\x04", 4), true},
        {"a.mp3", std::string("\xff\xeb\x90\x64", 4), false},
        {"a.mp3", std::string("\xff\xf9\x90\x64", 4), false},
        {"a.mp3", std::string("\xff\xfb\xf0\x64", 4), false},
        {"a.mp3", std::string("\xff\xfb\x9c\x64", 4), false},
        {"a.mp3", std::string("ID3", 3), true},
        {"a.txt", "", true},
        {"a.txt", "\x1b[1mbold\x1b[0m\f\r\n\t\x1a\x7f", true},
        {"a.txt", std::string("\x80\x9f\xa0\xff", 4), true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fits(c.name, c.bytes), c.fit) << c.name << " " << testing::PrintToString(c.bytes);
}

// Text: every control byte but tab, line feed, form feed, carriage return,
// SUB and ESC, anywhere in the first 4 KiB and nowhere after.
TEST(Beginnings, ControlBytesInText) {
    const std::string lines = repeated(PROSE, 5000);
    for (int byte = 0; byte < 0x20; byte++) {
        bool allowed = byte == '\t' || byte == '\n' || byte == '\f' || byte == '\r' ||
                       byte == 0x1a || byte == 0x1b;
        for (size_t at : {size_t(1), size_t(2000), size_t(4095)}) {
            std::string text = lines;
            text[at] = static_cast<char>(byte);
            EXPECT_EQ(fits("a.txt", text), allowed) << byte << " at " << at;
        }
        std::string text = lines;
        text[4096] = static_cast<char>(byte);
        EXPECT_TRUE(fits("a.txt", text)) << byte << " past the first 4 KiB";
    }
}

// A file shorter than the bytes a rule needs is not judged; one that long is.
TEST(Beginnings, ShortFilesNotJudged) {
    const struct {
        std::string name;
        size_t needed;
    } cases[] = {{"a.pdf", 5}, {"a.png", 8},  {"a.jpg", 3},  {"a.gif", 6},   {"a.zip", 4},
                 {"a.doc", 8}, {"a.7z", 6},   {"a.rar", 7},  {"a.gz", 3},    {"a.bz2", 4},
                 {"a.xz", 6},  {"a.zst", 4},  {"a.exe", 2},  {"a.mp3", 4},   {"a.mp4", 8},
                 {"a.mov", 8}, {"a.wav", 12}, {"a.avi", 12}, {"a.webp", 12}, {"a.bmp", 2},
                 {"a.tif", 4}, {"a.flac", 4}, {"a.ogg", 4},  {"a.rtf", 5},   {"a.sqlite", 16}};
    const std::string noise(16, '\x01');
    for (const auto &c : cases) {
        EXPECT_TRUE(fits(c.name, noise.substr(0, c.needed - 1))) << c.name;
        EXPECT_FALSE(fits(c.name, noise.substr(0, c.needed))) << c.name;
    }
    // Text is judged on what there is.
    EXPECT_FALSE(fits("a.txt", std::string(1, '\x01')));
    EXPECT_FALSE(fits("a.txt", std::string("\0\0", 2)));
}

// The bytes a rule asks for before it judges a file of unknown length, read
// in pieces from a pipe, are enough to tell: each beginning below is wrong
// only at the last place its rule looks. A name not judged asks for none.
TEST(Beginnings, NeedsEnoughToTell) {
    const struct {
        std::string name;
        std::string wrong;
    } cases[] = {
        {"a.png", "\x89PNG\r\n\x1a\x0b"},
        {"a.sqlite", "SQLite format 3X"},
        {"a.wav", std::string("RIFF\0\0\0\0WAVX", 12)},
        {"a.rar", "Rar!\x1a\x07\x02"},
        {"a.pdf", shifted(repeated(PROSE, 2000), 7).substr(0, 1024)},
        {"a.txt", std::string(4095, 'a') + "\x01"},
    };
    for (const auto &c : cases) {
        const int needs = beginning_needs(entry_for(c.name));
        EXPECT_LE(needs, 4096) << c.name;
        EXPECT_FALSE(judged_fit(c.name, c.wrong.substr(0, needs), 0)) << c.name << " " << needs;
        EXPECT_TRUE(judged_fit(c.name, c.wrong.substr(0, c.wrong.size() - 1), 0))
            << c.name << ": the last byte decides";
    }
    EXPECT_EQ(beginning_needs(entry_for("data.bin")), 0);
}

// Where the bytes are the start of a longer file, or of one of unknown
// length, a rule that looks further than they go does not judge.
TEST(Beginnings, PartOfAFile) {
    const std::string junk = shifted(repeated(PROSE, 2000), 7);
    for (long long length : {0LL, 100000LL}) {
        EXPECT_TRUE(judged_fit("a.pdf", junk.substr(0, 600), length)) << length;
        EXPECT_FALSE(judged_fit("a.pdf", junk.substr(0, 1024), length)) << length;
        EXPECT_TRUE(judged_fit("a.txt", std::string("\0\0", 2), length)) << length;
        EXPECT_TRUE(judged_fit("a.txt", std::string("\0\0\xfe", 3), length)) << length;
        EXPECT_FALSE(judged_fit("a.txt", std::string("\0\x01", 2), length)) << length;
        EXPECT_FALSE(judged_fit("a.txt", "ab\x01", length)) << length;
        EXPECT_TRUE(judged_fit("a.png", "\x89PN", length)) << length;
    }
    // A box of 1 MiB: within a file of unknown length, not within 100000 bytes.
    const std::string big_box = std::string("\0\x10\0\0ftypisom\0\0\0\0", 16);
    EXPECT_TRUE(judged_fit("a.mp4", big_box, 0));
    EXPECT_FALSE(judged_fit("a.mp4", big_box, 100000));
    EXPECT_FALSE(judged_fit("a.pdf", junk.substr(0, 600), 600));
}

// A name the table does not judge is never judged, whatever its bytes.
TEST(Beginnings, UnknownNeverJudged) {
    const unsigned char noise[] = {0, 1, 2, 3, 0xff, 0xfe, 0, 0};
    EXPECT_EQ(entry_for("data.bin"), nullptr);
    EXPECT_TRUE(begins_as(nullptr, noise, sizeof noise, sizeof noise));
    EXPECT_TRUE(begins_as(entry_for("a.png"), noise, 0, 0));
}
