// The strong format: files in the age v1 format, sealed with a passphrase
// (scrypt) or for public keys (X25519), which the age program reads and
// writes too. The run feeds the
// file through a source and takes its bytes block by block; nothing here
// writes a file. Every failure is returned with its cause noted where it is
// met (on the input file), and its kind tells the run the status.
#pragma once

#include <cstddef>

// How a step ends.
enum AgeResult {
    AGE_OK,
    // The passphrase or the secret keys open no stanza, or the file was
    // made for the other kind of key: the cause says which.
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

// Writing for public keys: as age_seal_start, with one stanza for each of
// count recipients (1 to AGE_MAX_RECIPIENTS), in their order.
constexpr int AGE_MAX_RECIPIENTS = 512;
struct AgeRecipient;
AgeResult age_seal_start_recipients(const AgeRecipient *recipients, int count,
                                    const unsigned char **bytes, int *byte_count);

// The armored form (age -a) of what the steps above give, for a file
// written as text: standard base64 with padding, in lines of 64 characters,
// between a BEGIN and an END line. Each step gives its text at *text
// (*length), valid until the next step. age_armor_start gives the BEGIN
// line; age_armor_next the whole lines that count bytes more complete (at
// most AGE_ARMOR_BLOCK bytes a step, which every step above stays within:
// false, and nothing taken, for more); age_armor_end the last line and the
// END line, with its LF.
constexpr int AGE_ARMOR_BLOCK = 1 << 17;
void age_armor_start(const char **text, int *length);
bool age_armor_next(const unsigned char *bytes, int count, const char **text, int *length);
void age_armor_end(const char **text, int *length);

// Reading. Reads the header from source (the binary form or the armor) and
// checks it, without any key: a file made for public keys is told here
// already, as AGE_KEY_ERROR (the one key error this step gives), and then
// age_open_identities may try secret keys on it. source stays the file's
// until age_end.
AgeResult age_open_start(AgeSource source);
// Tries a passphrase on the header read: a wrong one is AGE_KEY_ERROR, and
// another may be tried. Once one opens it and the header's MAC holds, reads
// the payload nonce.
AgeResult age_open_key(const unsigned char *pass, size_t pass_len);
// Tries count secret keys on every X25519 stanza of a header for public
// keys; other stanzas' types are skipped. None opening one is AGE_KEY_ERROR,
// as are a file with no X25519 stanza and a file made for a passphrase; a
// stanza that yields no shared secret is AGE_FILE_ERROR. Once one opens and
// the header's MAC holds, reads the payload nonce.
struct AgeIdentity;
AgeResult age_open_identities(const AgeIdentity *identities, int count);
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

// Public keys: a recipient (the public key) is "age1" and 58 characters of
// Bech32 in lower case; an identity (its secret key) "AGE-SECRET-KEY-1" and
// 58 in upper case. Each holds 32 bytes: the X25519 public key, and the
// scalar. An identity is the caller's secret, to wipe after use.
constexpr int AGE_KEY_SIZE = 32;
constexpr int AGE_RECIPIENT_LENGTH = 62;
constexpr int AGE_IDENTITY_LENGTH = 74;
struct AgeRecipient {
    unsigned char key[AGE_KEY_SIZE];
};
struct AgeIdentity {
    unsigned char scalar[AGE_KEY_SIZE];
};
// Reads a key's text, length characters without a line end: false, the
// cause noted (on the key), for another case than its own or mixed case, a
// wrong checksum, another prefix, or another length.
bool age_parse_recipient(const char *text, int length, AgeRecipient *recipient);
bool age_parse_identity(const char *text, int length, AgeIdentity *identity);
// A key's text, AGE_RECIPIENT_LENGTH or AGE_IDENTITY_LENGTH characters
// without a terminating zero.
void age_recipient_text(const AgeRecipient &recipient, char *text);
void age_identity_text(const AgeIdentity &identity, char *text);
// The recipient of an identity: its scalar times the base point.
bool age_recipient_of(const AgeIdentity &identity, AgeRecipient *recipient);
// A new identity from the system's random source; false, with the cause
// noted, when the source fails.
bool age_new_identity(AgeIdentity *identity);
