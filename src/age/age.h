// The strong format: files in the age v1 format, sealed with a passphrase
// (scrypt), which the age program reads and writes too. The run feeds the
// file through a source and takes its bytes block by block; nothing here
// writes a file. Every failure is returned with its cause noted where it is
// met (on the input file), and its kind tells the run the status.
#pragma once

#include <cstddef>

// How a step ends.
enum AgeResult {
    AGE_OK,
    // The passphrase opens no stanza, or the file was made for a public key
    // (it has no passphrase stanza): the cause says which.
    AGE_KEY_ERROR,
    // The file breaks the format, or its header or content was changed, cut
    // or extended: damaged, or not an age file.
    AGE_FILE_ERROR,
    // Reading failed (the source noted why), or the system's random source,
    // the library or the memory did.
    AGE_FAILED,
};

// scrypt's work factor (the base-two logarithm of its N): the one files are
// written with, as age writes them, and the highest one a file may ask for
// (2^22 takes 4 GiB).
constexpr int AGE_WORK_FACTOR = 18;
constexpr int AGE_MAX_WORK_FACTOR = 22;

// Reads at most count bytes into bytes: the count read, 0 at the end, -1 on
// a failure with its cause noted.
typedef int (*AgeSource)(unsigned char *bytes, int count);

// Whether a stream's first count bytes begin as an age file does: the
// beginning of its version line, of any version, or the armor's first line.
// AGE_BEGINNING_SIZE bytes are enough to tell.
constexpr int AGE_BEGINNING_SIZE = 34;
bool age_beginning(const unsigned char *bytes, int count);

// Writing. Makes a new file key, salt and payload nonce, derives the wrap
// key from the passphrase (pass_len bytes) at 2^work_factor, and gives the
// header and the payload nonce, the file's first bytes, at *bytes (*count).
AgeResult age_seal_start(const unsigned char *pass, size_t pass_len, int work_factor,
                         const unsigned char **bytes, int *count);
// Reads the next chunk of plain text from source, up to its end, seals it
// and gives the file's next bytes at *bytes (*count): through the last page
// of the file the chunk fills, the rest with the next chunk, all with the
// last; *count is 0 once the chunk flagged last has been given (an empty
// input gives one empty last chunk first).
AgeResult age_seal_next(AgeSource source, const unsigned char **bytes, int *count);

// Reading. Reads the header from source (the binary form or the armor) and
// checks it, without the passphrase: a file made for a public key is told
// here already. source stays the file's until age_end.
AgeResult age_open_start(AgeSource source);
// Tries a passphrase on the header read: a wrong one is AGE_KEY_ERROR, and
// another may be tried. Once one opens it and the header's MAC holds, reads
// the payload nonce.
AgeResult age_open_key(const unsigned char *pass, size_t pass_len);
// The next chunk's plain text, verified, at *bytes (*count); *count is 0
// after the chunk flagged last, when the input has ended with it. A chunk is
// given only when it verifies and it is known whether more follows.
AgeResult age_open_next(const unsigned char **bytes, int *count);

// Reads the file again from its start, through source, with the keys it was
// opened with: no second key derivation. After age_open_key opened it, for a
// run that verifies every chunk before it writes the first: the header and
// payload nonce must come back as they were (AGE_FILE_ERROR otherwise, the
// file having changed meanwhile), and age_open_next then gives the first
// chunk again, each verified anew.
AgeResult age_open_again(AgeSource source);

// Wipes the keys and the plain text held, and closes the library's handles;
// after a file's last step or a failure, before the next file.
void age_end();
