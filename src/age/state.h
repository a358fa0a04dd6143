// What the format's steps share: sizes, the secrets of the file at hand, its
// header and the buffer of one sealed chunk.
#pragma once

#include "age.h"
#include "crypto.h"

constexpr int FILE_KEY_SIZE = 16;
constexpr int SALT_SIZE = 16;
constexpr int BODY_SIZE = FILE_KEY_SIZE + AEAD_TAG_SIZE;
constexpr int PAYLOAD_NONCE_SIZE = 16;
constexpr int PLAIN_CHUNK = 65536;
constexpr int SEALED_CHUNK = PLAIN_CHUNK + AEAD_TAG_SIZE;
// Room for the header up to its MAC line: one scrypt stanza needs less than
// 200 bytes, and a header for public keys must be kept whole for its MAC,
// which covers every stanza. A longer header is refused.
constexpr int HEADER_SIZE = 65536;
// The shortest X25519 stanza, its line and its body's: as many fit.
constexpr int X25519_STANZA_LENGTH = 10 + 43 + 1 + 43 + 1;
constexpr int MAX_X25519_STANZAS = HEADER_SIZE / X25519_STANZA_LENGTH + 1;

// Everything secret, in one place to be wiped: also by wipe_secrets when the
// process is interrupted.
struct Secrets {
    unsigned char file_key[FILE_KEY_SIZE];
    unsigned char wrap_key[AEAD_KEY_SIZE];
    unsigned char mac_key[HMAC_SIZE];
    unsigned char payload_key[AEAD_KEY_SIZE];
    // The X25519 stanza's: the ephemeral scalar while writing, and the
    // shared secret of a scalar and a point.
    unsigned char scalar[X25519_SIZE];
    unsigned char shared[X25519_SIZE];
    // One chunk's plain text, and when sealing the byte read after it.
    unsigned char plain[PLAIN_CHUNK + 1];
};
extern Secrets secrets;
// Hands secrets to wipe_secrets, once.
void keep_secrets_wiped();

// What a header read is sealed for: none read (or it was refused), a
// passphrase, or public keys.
enum Lock { NO_LOCK, PASSPHRASE_LOCK, PUBLIC_KEY_LOCK };

// An X25519 stanza: the ephemeral share (its one argument) and the body.
struct X25519Stanza {
    unsigned char share[X25519_SIZE];
    unsigned char body[BODY_SIZE];
};

// The header, as made or as read.
struct Header {
    Lock lock;
    // Its bytes through the MAC line, then when writing the payload nonce;
    // when reading, the payload nonce at HEADER_SIZE.
    unsigned char bytes[HEADER_SIZE + PAYLOAD_NONCE_SIZE];
    // The bytes the MAC covers: through the last line's three dashes, which
    // a space, the MAC's 43 characters and the line end follow.
    int mac_length;
    unsigned char mac[HMAC_SIZE];
    // The scrypt stanza's arguments and body, and the X25519 stanzas read.
    unsigned char salt[SALT_SIZE];
    int work_factor;
    unsigned char body[BODY_SIZE];
    int x25519_count;
    X25519Stanza x25519[MAX_X25519_STANZAS];
};
extern Header header;

// The file's pages, as writes that end on one are the file system's fastest.
constexpr int FILE_PAGE = 4096;
// One sealed chunk, and when opening the byte read after it; when sealing,
// what the last chunk left past the last page it filled comes first.
extern unsigned char sealed[SEALED_CHUNK + FILE_PAGE];

// The file key sealed under secrets.wrap_key into body, and opened from body
// into secrets.file_key (false, no cause noted, when it does not open); each
// wipes the wrap key.
bool seal_file_key(unsigned char *body);
bool unseal_file_key(const unsigned char *body);
// The header's MAC under the file key, into mac.
bool header_mac(unsigned char *mac);
// Derives the payload key from the file key and the payload nonce, and
// readies the chunks' first.
bool payload_start(const unsigned char *nonce);
// When sealing: the payload starts at this offset of the file, after the header.
void payload_seal_from(int offset);
// Readies the first chunk again, under the payload key already derived.
void payload_restart();
