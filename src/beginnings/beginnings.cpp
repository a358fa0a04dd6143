#include <cstring>

#include "../output/output_name.h"
#include "beginnings.h"

// Each rule sees the first n bytes of the file, and the file's length (0 or
// less when it is not known); it answers true when they begin as its kind
// does, or cannot tell: the bytes are fewer than it needs.
typedef bool (*Rule)(const unsigned char *b, int n, long long length);

// Whether the n bytes are the whole file.
static bool whole(int n, long long length) {
    return length > 0 && n >= length;
}

struct Beginning {
    const char *extension; // lower case, without its dot
    const char *kind;
    Rule rule;
};

// Whether b holds the len bytes of sig at offset.
static bool has(const unsigned char *b, int offset, const char *sig, int len) {
    return memcmp(b + offset, sig, len) == 0;
}

// PDF: the header "%PDF-" at the start, or after other bytes within the
// first 1024, where readers look for it. A file of fewer than 1024 bytes is
// searched whole; a shorter part of a longer file, or of one of unknown
// length, does not tell.
static bool pdf(const unsigned char *b, int n, long long length) {
    if (n < 5)
        return true;
    int window = n < 1024 ? n : 1024;
    for (int i = 0; i + 5 <= window; i++)
        if (b[i] == '%' && has(b, i, "%PDF-", 5))
            return true;
    return n < 1024 && !whole(n, length);
}

// PNG: the 8-byte signature, 89 "PNG" CR LF 1A LF.
static bool png(const unsigned char *b, int n, long long) {
    return n < 8 || has(b, 0, "\x89PNG\r\n\x1a\n", 8);
}

// JPEG: the start-of-image marker FF D8, then the next marker's FF.
static bool jpeg(const unsigned char *b, int n, long long) {
    return n < 3 || has(b, 0, "\xff\xd8\xff", 3);
}

// GIF: "GIF87a" or "GIF89a".
static bool gif(const unsigned char *b, int n, long long) {
    return n < 6 || has(b, 0, "GIF87a", 6) || has(b, 0, "GIF89a", 6);
}

// ZIP, and the formats that are ZIP archives: a local file header "PK" 03 04;
// for an empty archive its end record "PK" 05 06; for a split one the
// spanning marker "PK" 07 08.
static bool zip(const unsigned char *b, int n, long long) {
    return n < 4 || has(b, 0, "PK\x03\x04", 4) || has(b, 0, "PK\x05\x06", 4) ||
           has(b, 0, "PK\x07\x08", 4);
}

// The older Office files: an OLE compound file, D0 CF 11 E0 A1 B1 1A E1.
static bool ole(const unsigned char *b, int n, long long) {
    return n < 8 || has(b, 0, "\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", 8);
}

// 7z: "7z" BC AF 27 1C.
static bool seven_zip(const unsigned char *b, int n, long long) {
    return n < 6 || has(b, 0, "7z\xbc\xaf\x27\x1c", 6);
}

// RAR: "Rar!" 1A 07, then 00 (versions 1.5 to 4) or 01 00 (version 5).
static bool rar(const unsigned char *b, int n, long long) {
    return n < 7 || (has(b, 0, "Rar!\x1a\x07", 6) && b[6] <= 1);
}

// gzip: ID1 ID2 (1F 8B), then the method, 08 (deflate), the only one defined.
static bool gzip(const unsigned char *b, int n, long long) {
    return n < 3 || has(b, 0, "\x1f\x8b\x08", 3);
}

// bzip2: "BZh" and the block size, '1' to '9'.
static bool bzip2(const unsigned char *b, int n, long long) {
    return n < 4 || (has(b, 0, "BZh", 3) && b[3] >= '1' && b[3] <= '9');
}

// XZ: the stream header's magic, FD "7zXZ" 00.
static bool xz(const unsigned char *b, int n, long long) {
    return n < 6 || has(b, 0,
                        "\xfd"
                        "7zXZ\x00",
                        6);
}

// Zstandard: a frame's magic 0xFD2FB528, or a skippable frame's,
// 0x184D2A50 to 0x184D2A5F, both little-endian.
static bool zstd(const unsigned char *b, int n, long long) {
    return n < 4 || has(b, 0, "\x28\xb5\x2f\xfd", 4) ||
           ((b[0] & 0xf0) == 0x50 && has(b, 1, "\x2a\x4d\x18", 3));
}

// EXE and DLL: the DOS header's "MZ".
static bool mz(const unsigned char *b, int n, long long) {
    return n < 2 || has(b, 0, "MZ", 2);
}

// MP3: an ID3v2 tag, "ID3"; or an MPEG audio frame header: 11 set bits of
// sync, a version other than the reserved 01, a layer other than the
// reserved 00, a bitrate index other than 1111, a sampling rate index other
// than 11.
static bool mp3(const unsigned char *b, int n, long long) {
    if (n >= 3 && has(b, 0, "ID3", 3))
        return true;
    if (n < 4)
        return true;
    return b[0] == 0xff && (b[1] & 0xe0) == 0xe0 && (b[1] & 0x18) != 0x08 && (b[1] & 0x06) != 0 &&
           (b[2] & 0xf0) != 0xf0 && (b[2] & 0x0c) != 0x0c;
}

// The size at the start of an ISO base media box or a QuickTime atom: a
// 32-bit big-endian count of its bytes, header included.
static unsigned long box_size(const unsigned char *b) {
    return static_cast<unsigned long>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
}

// 0 for a box that runs to the file's end, 1 for one whose 64-bit size
// follows; otherwise at least least, and within the file when its length is
// known.
static bool box_size_fits(unsigned long size, long long length, unsigned long least) {
    return size <= 1 || (size >= least && (length <= 0 || static_cast<long long>(size) <= length));
}

// MP4 and M4A (ISO base media files): the first box is the file type box,
// "ftyp" at byte 4, of at least 16 bytes (its header, major brand and minor
// version) and a multiple of 4 (then 4-byte compatible brands).
static bool ftyp(const unsigned char *b, int n, long long length) {
    if (n < 8)
        return true;
    unsigned long size = box_size(b);
    return has(b, 4, "ftyp", 4) && box_size_fits(size, length, 16) && (size <= 1 || size % 4 == 0);
}

// MOV: QuickTime files begin with an "ftyp" atom too, or, older ones, which
// it leaves optional, with a movie, data, free space or preview atom.
static bool mov(const unsigned char *b, int n, long long length) {
    static const char types[] = "moovmdatfreeskipwidepnot";
    if (n < 8)
        return true;
    for (int i = 0; types[i] != 0; i += 4)
        if (has(b, 4, types + i, 4))
            return box_size_fits(box_size(b), length, 8);
    return ftyp(b, n, length);
}

// WAV: a RIFF file, or the RF64 one for files past 4 GiB, of form type "WAVE"
// after the chunk's size.
static bool wav(const unsigned char *b, int n, long long) {
    return n < 12 || ((has(b, 0, "RIFF", 4) || has(b, 0, "RF64", 4)) && has(b, 8, "WAVE", 4));
}

// AVI: a RIFF file of form type "AVI ".
static bool avi(const unsigned char *b, int n, long long) {
    return n < 12 || (has(b, 0, "RIFF", 4) && has(b, 8, "AVI ", 4));
}

// WebP: a RIFF file of form type "WEBP".
static bool webp(const unsigned char *b, int n, long long) {
    return n < 12 || (has(b, 0, "RIFF", 4) && has(b, 8, "WEBP", 4));
}

// BMP: the file header's "BM".
static bool bmp(const unsigned char *b, int n, long long) {
    return n < 2 || has(b, 0, "BM", 2);
}

// TIFF: the byte order, "II" or "MM", then 42 in that order; BigTIFF's 43.
static bool tiff(const unsigned char *b, int n, long long) {
    return n < 4 || has(b, 0, "II*\x00", 4) || has(b, 0, "MM\x00*", 4) || has(b, 0, "II+\x00", 4) ||
           has(b, 0, "MM\x00+", 4);
}

// FLAC: the stream marker "fLaC"; players also take the ID3v2 tag that
// taggers put before it.
static bool flac(const unsigned char *b, int n, long long) {
    return n < 4 || has(b, 0, "fLaC", 4) || has(b, 0, "ID3", 3);
}

// Ogg: the first page's capture pattern, "OggS".
static bool ogg(const unsigned char *b, int n, long long) {
    return n < 4 || has(b, 0, "OggS", 4);
}

// RTF: the group that holds the document, "{\rtf".
static bool rtf(const unsigned char *b, int n, long long) {
    return n < 5 || has(b, 0, "{\\rtf", 5);
}

// SQLite 3: the header string "SQLite format 3" and its zero.
static bool sqlite(const unsigned char *b, int n, long long) {
    return n < 16 || has(b, 0, "SQLite format 3", 16);
}

// Plain text, in any 8-bit or UTF-8 encoding: in the first 4 KiB no control
// byte but tab, line feed, form feed, carriage return, SUB (an old end of
// file) and ESC (terminal colours). Text in UTF-16 or UTF-32 has NUL bytes
// and is taken on its byte-order mark. The bytes there are are judged; only
// a beginning that may yet be UTF-32's big-endian mark, 00 00 FE FF, waits.
static bool text(const unsigned char *b, int n, long long length) {
    static const unsigned long allowed =
        1ul << '\t' | 1ul << '\n' | 1ul << '\f' | 1ul << '\r' | 1ul << 0x1a | 1ul << 0x1b;
    if (n >= 2 && (has(b, 0, "\xff\xfe", 2) || has(b, 0, "\xfe\xff", 2)))
        return true;
    if (n >= 4 && has(b, 0, "\x00\x00\xfe\xff", 4))
        return true;
    if (n < 4 && !whole(n, length) && has(b, 0, "\x00\x00\xfe\xff", n))
        return true;
    int end = n < 4096 ? n : 4096;
    for (int i = 0; i < end; i++)
        if (b[i] < 0x20 && !(allowed >> b[i] & 1))
            return false;
    return true;
}

// Only extensions that name one format: "db" is not here, as SQLite is one of
// many that use it (Windows' Thumbs.db is an OLE compound file).
static const Beginning TABLE[] = {
    {"pdf", "a PDF file", pdf},
    {"png", "a PNG file", png},
    {"jpg", "a JPEG file", jpeg},
    {"jpeg", "a JPEG file", jpeg},
    {"gif", "a GIF file", gif},
    {"zip", "a ZIP file", zip},
    {"docx", "a DOCX file", zip},
    {"xlsx", "an XLSX file", zip},
    {"pptx", "a PPTX file", zip},
    {"odt", "an ODT file", zip},
    {"ods", "an ODS file", zip},
    {"odp", "an ODP file", zip},
    {"epub", "an EPUB file", zip},
    {"jar", "a JAR file", zip},
    {"apk", "an APK file", zip},
    {"doc", "a DOC file", ole},
    {"xls", "an XLS file", ole},
    {"ppt", "a PPT file", ole},
    {"7z", "a 7z file", seven_zip},
    {"rar", "a RAR file", rar},
    {"gz", "a gzip file", gzip},
    {"tgz", "a gzip file", gzip},
    {"bz2", "a bzip2 file", bzip2},
    {"xz", "an XZ file", xz},
    {"zst", "a Zstandard file", zstd},
    {"exe", "an EXE file", mz},
    {"dll", "a DLL file", mz},
    {"mp3", "an MP3 file", mp3},
    {"mp4", "an MP4 file", ftyp},
    {"m4a", "an M4A file", ftyp},
    {"mov", "a MOV file", mov},
    {"wav", "a WAV file", wav},
    {"avi", "an AVI file", avi},
    {"webp", "a WebP file", webp},
    {"bmp", "a BMP file", bmp},
    {"tif", "a TIFF file", tiff},
    {"tiff", "a TIFF file", tiff},
    {"flac", "a FLAC file", flac},
    {"ogg", "an Ogg file", ogg},
    {"rtf", "an RTF file", rtf},
    {"sqlite", "an SQLite file", sqlite},
    {"sqlite3", "an SQLite file", sqlite},
    {"txt", "a text file", text},
    {"csv", "a text file", text},
    {"md", "a text file", text},
    {"log", "a text file", text},
    {"json", "a text file", text},
    {"xml", "a text file", text},
    {"html", "a text file", text},
    {"htm", "a text file", text},
    {"ini", "a text file", text},
};

// Room for the longest extension in the table, "sqlite3", and its zero.
static const int EXT_SIZE = 8;

const Beginning *expected_beginning(const name_char *out_name) {
    long start = folders_length(out_name);
    long dot = -1, end = start;
    for (; out_name[end] != 0; end++)
        if (out_name[end] == '.')
            dot = end;
    // The extension must follow at least one other character of the name.
    if (dot <= start || end - dot - 1 >= EXT_SIZE)
        return nullptr;
    char extension[EXT_SIZE] = {};
    for (long i = dot + 1; i < end; i++) {
        // ASCII only: a name character outside it is no extension's letter.
        unsigned long c = static_cast<unsigned long>(out_name[i]);
        if (c >= 0x80)
            return nullptr;
        extension[i - dot - 1] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    for (const Beginning &entry : TABLE)
        if (strcmp(entry.extension, extension) == 0)
            return &entry;
    return nullptr;
}

const char *beginning_kind(const Beginning *beginning) {
    return beginning->kind;
}

// The signatures lie within the first 16 bytes (SQLite's is the longest);
// PDF's header is sought in the first 1024 bytes, text judged on 4096.
int beginning_needs(const Beginning *beginning) {
    if (beginning == nullptr)
        return 0;
    if (beginning->rule == text)
        return 4096;
    return beginning->rule == pdf ? 1024 : 16;
}

bool begins_as(const Beginning *beginning, const unsigned char *bytes, int count,
               long long file_length) {
    if (beginning == nullptr || count <= 0)
        return true;
    return beginning->rule(bytes, count, file_length);
}
