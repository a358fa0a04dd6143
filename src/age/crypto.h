// The cryptography the format needs, every primitive from libgcrypt: scrypt,
// HMAC-SHA-256, HKDF-SHA-256 made of two HMACs, ChaCha20-Poly1305 and X25519.
// Each false return has its cause noted.
#pragma once

#include <cstddef>

constexpr int AEAD_KEY_SIZE = 32;
constexpr int AEAD_NONCE_SIZE = 12;
constexpr int AEAD_TAG_SIZE = 16;
constexpr int HMAC_SIZE = 32;
constexpr int X25519_SIZE = 32;

// Starts the library once per process.
bool crypto_ready();
// scrypt with N = 2^work_factor, r = 8, p = 1: 32 bytes into key.
bool derive_scrypt(const unsigned char *pass, size_t pass_len, const unsigned char *salt,
                   size_t salt_len, int work_factor, unsigned char *key);
// HMAC-SHA-256 of bytes under key: 32 bytes into mac.
bool hmac_sha256(const unsigned char *key, size_t key_len, const unsigned char *bytes, size_t count,
                 unsigned char *mac);
// HKDF-SHA-256 (RFC 5869), 32 bytes out; salt may be empty.
bool hkdf_sha256(const unsigned char *ikm, size_t ikm_len, const unsigned char *salt,
                 size_t salt_len, const char *info, unsigned char *key);

// ChaCha20-Poly1305 under one key, for many nonces.
struct Aead;
Aead *aead_open(const unsigned char *key);
// Seals count bytes of in into out: count bytes and the tag after them.
bool aead_seal(Aead *aead, const unsigned char *nonce, const unsigned char *in, int count,
               unsigned char *out);
// Opens count sealed bytes of in (the tag included) into out: count - 16
// bytes. False, out wiped, when the tag does not verify; no cause is noted,
// as only the caller knows what that means.
bool aead_unseal(Aead *aead, const unsigned char *nonce, const unsigned char *in, int count,
                 unsigned char *out);
// Closes the handle; the library wipes the key it held. Null is let be.
void aead_close(Aead *aead);

// X25519 (RFC 7748): the scalar times the point (a u-coordinate), 32 bytes
// each, into out; the base point is 9. An all-zero result is not refused
// here: only the caller knows what it means.
extern const unsigned char X25519_BASE_POINT[X25519_SIZE];
bool x25519(const unsigned char *scalar, const unsigned char *point, unsigned char *out);
