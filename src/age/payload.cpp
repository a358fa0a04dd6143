// The payload: chunks of 64 KiB sealed one by one, each nonce the chunk's
// number and whether it is the last. Both ways read one byte past a chunk
// before sealing or opening it, so that the last is known for certain.
#include <cstring>

#include "../cipher/cipher.h"
#include "../report/cause.h"
#include "input.h"
#include "state.h"

static Aead *payload;
static unsigned long long counter;
// Whether a byte read past the last chunk waits at the start of its buffer,
// and whether the chunk flagged last has been given.
static bool carried, ended;
// When sealing: the file's bytes given so far, and the sealed bytes held back
// at sealed[held_at], past the last page the last chunk filled.
static long long given;
static int held, held_at;

bool payload_start(const unsigned char *nonce) {
    bool done = hkdf_sha256(secrets.file_key, FILE_KEY_SIZE, nonce, PAYLOAD_NONCE_SIZE, "payload",
                            secrets.payload_key);
    wipe(secrets.file_key, sizeof secrets.file_key);
    if (done)
        payload = aead_open(secrets.payload_key);
    wipe(secrets.payload_key, sizeof secrets.payload_key);
    payload_restart();
    return payload != nullptr;
}

void payload_restart() {
    counter = 0;
    carried = ended = false;
    given = 0;
    held = held_at = 0;
}

void payload_seal_from(int offset) {
    given = offset;
}

// The chunk's number, big-endian in 11 bytes, and the last chunk's flag.
static void chunk_nonce(unsigned char *nonce, bool last) {
    unsigned long long n = counter;
    for (int i = 10; i >= 0; i--, n >>= 8)
        nonce[i] = static_cast<unsigned char>(n & 0xFF);
    nonce[11] = last ? 1 : 0;
}

// Fills buffer from read(bytes, count) up to size bytes, fewer only at the end
// of the input; the count, or -1.
template <typename Read> static int fill(unsigned char *buffer, int have, int size, Read read) {
    while (have < size) {
        int got = read(buffer + have, size - have);
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        have += got;
    }
    return have;
}

AgeResult age_seal_next(AgeSource source, const unsigned char **bytes, int *count) {
    *count = 0;
    if (ended)
        return AGE_OK;
    int have = fill(secrets.plain, carried ? 1 : 0, PLAIN_CHUNK + 1, source);
    if (have < 0)
        return AGE_FAILED;
    bool last = have <= PLAIN_CHUNK;
    int length = last ? have : PLAIN_CHUNK;
    unsigned char nonce[AEAD_NONCE_SIZE];
    chunk_nonce(nonce, last);
    memmove(sealed, sealed + held_at, held);
    if (!aead_seal(payload, nonce, secrets.plain, length, sealed + held))
        return AGE_FAILED;
    // Each chunk is given up to the last page of the file it fills, the rest
    // held for the next one: a write that splits a page costs the file system
    // more than one that ends on a page (a third more time in the kernel for
    // writes of a sealed chunk's 65,552 bytes). The last chunk gives all.
    int total = held + length + AEAD_TAG_SIZE;
    int give = last ? total : static_cast<int>((given + total) / FILE_PAGE * FILE_PAGE - given);
    given += give;
    held_at = give;
    held = total - give;
    // The rest of the plain text stays until the next chunk overwrites it;
    // age_end, or an interrupt, wipes what is left, as for the .kmr stream.
    secrets.plain[0] = secrets.plain[PLAIN_CHUNK];
    carried = !last;
    ended = last;
    counter++;
    *bytes = sealed;
    *count = give;
    return AGE_OK;
}

static AgeResult damaged(const char *how) {
    note_cause(INPUT_FILE, how);
    return AGE_FILE_ERROR;
}

// Whether the sealed bytes open as the chunk at hand, flagged last or not.
static bool opens(int length, bool last) {
    unsigned char nonce[AEAD_NONCE_SIZE];
    chunk_nonce(nonce, last);
    return aead_unseal(payload, nonce, sealed, length, secrets.plain);
}

AgeResult age_open_next(const unsigned char **bytes, int *count) {
    *count = 0;
    if (ended)
        return AGE_OK;
    int have = fill(sealed, carried ? 1 : 0, SEALED_CHUNK + 1, input_read);
    if (have < 0)
        return input_failure();
    bool last = have <= SEALED_CHUNK;
    int length = last ? have : SEALED_CHUNK;
    if (!opens(length, last)) {
        // Told apart only to say how the file was damaged.
        if (!last && opens(length, true))
            return damaged("the file is damaged: bytes follow its end");
        if (length < AEAD_TAG_SIZE || (last && length == SEALED_CHUNK && opens(length, false)))
            return damaged("the file is damaged: it was cut short");
        return damaged("the file is damaged: its content was changed or cut");
    }
    if (last && length == AEAD_TAG_SIZE && counter > 0)
        return damaged("the file is damaged: it ends with an empty part");
    sealed[0] = sealed[SEALED_CHUNK];
    carried = !last;
    ended = last;
    counter++;
    *bytes = secrets.plain;
    *count = length - AEAD_TAG_SIZE;
    return AGE_OK;
}

// The last chunk given stays in secrets.plain until the run has written it:
// wiped here, with the keys.
void age_end() {
    aead_close(payload);
    payload = nullptr;
    ended = true;
    header.lock = NO_LOCK;
    wipe(&secrets, sizeof secrets);
}
