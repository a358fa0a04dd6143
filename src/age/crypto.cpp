#include <gcrypt.h>

#include "../cipher/cipher.h"
#include "../report/cause.h"
#include "crypto.h"

// The oldest libgcrypt with scrypt, ChaCha20-Poly1305, HMAC-SHA-256 and
// X25519 (gcry_ecc_mul_point) as used here.
static const char OLDEST_LIBRARY[] = "1.9.0";

static bool library_failed() {
    note_cause(INPUT_FILE, "the cryptographic library failed");
    return false;
}

bool crypto_ready() {
    static bool ready = false;
    if (ready)
        return true;
    if (gcry_check_version(OLDEST_LIBRARY) == nullptr) {
        note_cause(INPUT_FILE, "the cryptographic library is older than this program needs");
        return false;
    }
    // The secrets live in the program's own buffers, wiped after use; the
    // library's secure memory would only ask to lock pages.
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    ready = true;
    return true;
}

bool derive_scrypt(const unsigned char *pass, size_t pass_len, const unsigned char *salt,
                   size_t salt_len, int work_factor, unsigned char *key) {
    // libgcrypt's scrypt takes N as its sub-algorithm and p as its
    // iterations; r is 8. Its working memory, 128 * r * N bytes, is taken
    // and given back within the call.
    gpg_error_t error = gcry_kdf_derive(pass, pass_len, GCRY_KDF_SCRYPT, 1 << work_factor, salt,
                                        salt_len, 1, 32, key);
    if (gpg_err_code(error) == GPG_ERR_ENOMEM) {
        note_cause(INPUT_FILE, "there is not enough memory for the key derivation");
        return false;
    }
    return error == 0 || library_failed();
}

bool hmac_sha256(const unsigned char *key, size_t key_len, const unsigned char *bytes, size_t count,
                 unsigned char *mac) {
    gcry_mac_hd_t handle;
    if (gcry_mac_open(&handle, GCRY_MAC_HMAC_SHA256, 0, nullptr) != 0)
        return library_failed();
    size_t size = HMAC_SIZE;
    bool done = gcry_mac_setkey(handle, key, key_len) == 0 &&
                gcry_mac_write(handle, bytes, count) == 0 &&
                gcry_mac_read(handle, mac, &size) == 0 && size == HMAC_SIZE;
    gcry_mac_close(handle);
    return done || library_failed();
}

// libgcrypt 1.10 has no HKDF, and the format needs only 32 bytes of it, one
// block of Expand: PRK = HMAC(salt, ikm), then T(1) = HMAC(PRK, info || 1).
// An empty salt stands for 32 zero bytes (RFC 5869, 2.2); HMAC pads its key
// with zeros, so the two give the same PRK, and the library is never handed
// an empty key.
bool hkdf_sha256(const unsigned char *ikm, size_t ikm_len, const unsigned char *salt,
                 size_t salt_len, const char *info, unsigned char *key) {
    static const unsigned char zeros[HMAC_SIZE] = {};
    if (salt_len == 0) {
        salt = zeros;
        salt_len = sizeof zeros;
    }
    unsigned char prk[HMAC_SIZE], expand_input[64];
    size_t info_len = 0;
    while (info[info_len] != 0 && info_len < sizeof expand_input - 1) {
        expand_input[info_len] = static_cast<unsigned char>(info[info_len]);
        info_len++;
    }
    expand_input[info_len] = 1;
    bool done = hmac_sha256(salt, salt_len, ikm, ikm_len, prk) &&
                hmac_sha256(prk, sizeof prk, expand_input, info_len + 1, key);
    wipe(prk, sizeof prk);
    return done;
}

const unsigned char X25519_BASE_POINT[X25519_SIZE] = {9};

// The library decodes the scalar and the point as RFC 7748 says: the scalar
// clamped, the point's top bit ignored.
bool x25519(const unsigned char *scalar, const unsigned char *point, unsigned char *out) {
    return gcry_ecc_mul_point(GCRY_ECC_CURVE25519, out, scalar, point) == 0 || library_failed();
}

struct Aead {
    gcry_cipher_hd_t handle;
};
static Aead aeads[2];
static bool aead_used[2];

Aead *aead_open(const unsigned char *key) {
    int slot = aead_used[0] ? 1 : 0;
    if (aead_used[slot]) {
        library_failed();
        return nullptr;
    }
    Aead *aead = &aeads[slot];
    if (gcry_cipher_open(&aead->handle, GCRY_CIPHER_CHACHA20, GCRY_CIPHER_MODE_POLY1305, 0) != 0) {
        library_failed();
        return nullptr;
    }
    if (gcry_cipher_setkey(aead->handle, key, AEAD_KEY_SIZE) != 0) {
        gcry_cipher_close(aead->handle);
        library_failed();
        return nullptr;
    }
    aead_used[slot] = true;
    return aead;
}

bool aead_seal(Aead *aead, const unsigned char *nonce, const unsigned char *in, int count,
               unsigned char *out) {
    gcry_cipher_hd_t h = aead->handle;
    bool done = gcry_cipher_setiv(h, nonce, AEAD_NONCE_SIZE) == 0 && gcry_cipher_final(h) == 0 &&
                gcry_cipher_encrypt(h, out, count, in, count) == 0 &&
                gcry_cipher_gettag(h, out + count, AEAD_TAG_SIZE) == 0;
    return done || library_failed();
}

bool aead_unseal(Aead *aead, const unsigned char *nonce, const unsigned char *in, int count,
                 unsigned char *out) {
    if (count < AEAD_TAG_SIZE)
        return false;
    gcry_cipher_hd_t h = aead->handle;
    int plain = count - AEAD_TAG_SIZE;
    if (gcry_cipher_setiv(h, nonce, AEAD_NONCE_SIZE) == 0 && gcry_cipher_final(h) == 0 &&
        gcry_cipher_decrypt(h, out, plain, in, plain) == 0 &&
        gcry_cipher_checktag(h, in + plain, AEAD_TAG_SIZE) == 0)
        return true;
    wipe(out, plain);
    return false;
}

void aead_close(Aead *aead) {
    if (aead == nullptr)
        return;
    gcry_cipher_close(aead->handle);
    aead_used[aead - aeads] = false;
}
