// What the format's steps share: sizes, the secrets of the file at hand, its
// header and the buffer of one sealed chunk.
#pragma once

#include "crypto.h"

constexpr int FILE_KEY_SIZE = 16;
constexpr int SALT_SIZE = 16;
constexpr int BODY_SIZE = FILE_KEY_SIZE + AEAD_TAG_SIZE;
constexpr int PAYLOAD_NONCE_SIZE = 16;
constexpr int PLAIN_CHUNK = 65536;
constexpr int SEALED_CHUNK = PLAIN_CHUNK + AEAD_TAG_SIZE;
// Room for the header up to its MAC line: one scrypt stanza needs less than
// 200 bytes, and a longer header cannot be opened with a passphrase.
constexpr int HEADER_SIZE = 512;

// Everything secret, in one place to be wiped: also by wipe_secrets when the
// process is interrupted.
struct Secrets {
    unsigned char file_key[FILE_KEY_SIZE];
    unsigned char wrap_key[AEAD_KEY_SIZE];
    unsigned char mac_key[HMAC_SIZE];
    unsigned char payload_key[AEAD_KEY_SIZE];
    // One chunk's plain text, and when sealing the byte read after it.
    unsigned char plain[PLAIN_CHUNK + 1];
};
extern Secrets secrets;
// Hands secrets to wipe_secrets, once.
void keep_secrets_wiped();

// The header, as made or as read.
struct Header {
    // Its bytes through the MAC line, then when writing the payload nonce;
    // when reading, the payload nonce at HEADER_SIZE.
    unsigned char bytes[HEADER_SIZE + PAYLOAD_NONCE_SIZE];
    // The bytes the MAC covers: through the last line's three dashes, which
    // a space, the MAC's 43 characters and the line end follow.
    int mac_length;
    unsigned char mac[HMAC_SIZE];
    unsigned char salt[SALT_SIZE];
    int work_factor;
    unsigned char body[BODY_SIZE];
};
extern Header header;

// The file's pages, as writes that end on one are the file system's fastest.
constexpr int FILE_PAGE = 4096;
// One sealed chunk, and when opening the byte read after it; when sealing,
// what the last chunk left past the last page it filled comes first.
extern unsigned char sealed[SEALED_CHUNK + FILE_PAGE];

// Derives the wrap key from the passphrase, the header's salt and work
// factor, into secrets.wrap_key.
bool derive_wrap_key(const unsigned char *pass, size_t pass_len);
// The header's MAC under the file key, into mac.
bool header_mac(unsigned char *mac);
// Derives the payload key from the file key and the payload nonce, and
// readies the chunks' first.
bool payload_start(const unsigned char *nonce);
// When sealing: the payload starts at this offset of the file, after the header.
void payload_seal_from(int offset);
// Readies the first chunk again, under the payload key already derived.
void payload_restart();
