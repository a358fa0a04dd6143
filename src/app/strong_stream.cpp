#include "strong_stream.h"

#include <cstdio>
#include <cstring>

#include "../age/age.h"
#include "../cipher/cipher.h"
#include "../console/console.h"
#include "../output/output.h"
#include "../report/cause.h"
#include "../report/progress.h"
#include "../system/files.h"
#include "../system/key_place.h"
#include "end.h"
#include "options.h"
#include "plan.h"
#include "public_keys.h"

static unsigned char passphrase[KEY_LINE_MAX];
static int passphrase_len = 0;

void keep_passphrase(const unsigned char *pass, int length) {
    wipe_with_secrets(passphrase, sizeof passphrase);
    wipe(passphrase, sizeof passphrase);
    memcpy(passphrase, pass, static_cast<size_t>(length));
    passphrase_len = length;
}

// The input's bytes given to the module, and whether a read of it failed.
static int64_t bytes_read = 0;
static bool read_failed = false;

// The input as the module reads it, its progress counted as it is read.
static int from_input(unsigned char *bytes, int count) {
    int got = input_file_read(bytes, count);
    if (got < 0) {
        note_cause(INPUT_FILE);
        read_failed = true;
    } else {
        bytes_read += got;
        progress_update(got);
    }
    return got;
}

// The module fails for a failed read of the input, or for the system's own
// failure (its random source, the memory, the library) on an input read well.
static StreamEnd end_of(AgeResult result) {
    switch (result) {
    case AGE_OK:
        return STREAMED;
    case AGE_KEY_ERROR:
        return KEY_REFUSED;
    case AGE_FILE_ERROR:
        return READ_FAILED; // the file is damaged: the cause says how
    default:
        return read_failed ? READ_FAILED : SYSTEM_FAILED;
    }
}

// The sealed bytes written, as they are or armored (-a).
static bool put(const unsigned char *bytes, int count) {
    if (!options.armor)
        return output_write(bytes, count);
    const char *text;
    int length;
    return age_armor_next(bytes, count, &text, &length) &&
           output_write(reinterpret_cast<const unsigned char *>(text), length);
}

static bool put_armor_line(void (*armor_step)(const char **, int *)) {
    const char *text;
    int length;
    armor_step(&text, &length);
    return output_write(reinterpret_cast<const unsigned char *>(text), length);
}

static StreamEnd seal(KeyKind keys) {
    const unsigned char *bytes;
    int count = 0;
    int recipient_count = 0;
    const AgeRecipient *list = recipients(&recipient_count);
    AgeResult result = keys == RECIPIENT_KEYS
                           ? age_seal_start_recipients(list, recipient_count, &bytes, &count)
                           : age_seal_start(passphrase, static_cast<size_t>(passphrase_len),
                                            AGE_WORK_FACTOR, &bytes, &count);
    end_key_hidden();
    if (result == AGE_OK && options.armor && !put_armor_line(age_armor_start))
        return WRITE_FAILED;
    while (result == AGE_OK && count > 0) {
        if (!put(bytes, count))
            return WRITE_FAILED;
        result = age_seal_next(from_input, &bytes, &count);
    }
    if (result == AGE_OK && options.armor && !put_armor_line(age_armor_end))
        return WRITE_FAILED;
    return end_of(result);
}

// A file made for public keys opened with the identities read; with none
// (no -i and no default identity file), the cause says where one goes.
static AgeResult try_identities() {
    static char where[256];
    int count = 0;
    const AgeIdentity *list = identities(&count);
    forget_cause();
    if (count == 0) {
        snprintf(where, sizeof where,
                 "the file was made for a public key: give its secret key with -i, or put it in "
                 "%s (%s --keygen makes one there)",
                 DEFAULT_IDENTITY_SHOWN, PROGRAM_NAME);
        note_cause(INPUT_FILE, where);
        return AGE_KEY_ERROR;
    }
    return age_open_identities(list, count);
}

static const int KEY_TRIES = 3;

// The passphrase tried on the header, and for a person who typed it another
// one asked for after each that does not open it. A line that cannot be read
// ends the tries; an empty one is a try. Echo stays off from the line typed
// until it is judged (the run kept the first line hidden too), and what was
// typed meanwhile is discarded: it never shows, nor counts as the next try.
static AgeResult try_passphrase(bool person) {
    for (int tries = 1;; tries++) {
        AgeResult result = passphrase_len > 0
                               ? age_open_key(passphrase, static_cast<size_t>(passphrase_len))
                               : AGE_KEY_ERROR;
        if (result != AGE_KEY_ERROR || !person || tries == KEY_TRIES) {
            end_key_hidden();
            return result;
        }
        progress_erase();
        forget_cause();
        wipe(passphrase, sizeof passphrase);
        keep_key_hidden();
        passphrase_len = ask_key_again("The key does not open this file.\n", passphrase);
        if (passphrase_len < 0) {
            end_key_hidden();
            note_cause(INPUT_FILE, "the key does not open this file");
            return AGE_KEY_ERROR;
        }
    }
}

// Every chunk verified, none written, then the file read again from its
// start, where the bytes read of it began (the run's first look at the
// input included): the first write comes only once the whole file opens.
static AgeResult verify_whole() {
    const unsigned char *bytes;
    int count = 1;
    AgeResult result = AGE_OK;
    while (result == AGE_OK && count > 0)
        result = age_open_next(&bytes, &count);
    if (result != AGE_OK)
        return result;
    const int64_t end = file_position(in_fd);
    if (end < 0 || !file_seek(in_fd, end - bytes_read)) {
        note_cause(INPUT_FILE);
        read_failed = true;
        return AGE_FAILED;
    }
    return age_open_again(from_input);
}

// An output written in place directly would lose its older bytes at the
// first chunk: the file is verified whole first, which needs an input that
// can be read twice; from one read once (a pipe, a FIFO) the output is kept.
static StreamEnd open_file(KeyKind keys, bool person) {
    const bool whole_first = output_written_in_place();
    if (whole_first && file_position(in_fd) < 0) {
        note_cause(OUTPUT_FILE, "it is written in place, and an input that can be read only once "
                                "cannot be verified before it: kept");
        return WRITE_FAILED;
    }
    AgeResult result = age_open_start(from_input);
    if (keys == IDENTITY_KEYS && (result == AGE_OK || result == AGE_KEY_ERROR))
        result = try_identities();
    else if (result == AGE_OK)
        result = try_passphrase(person);
    if (result == AGE_KEY_ERROR && passphrase_len == 0)
        note_cause(INPUT_FILE, "the key does not open this file");
    if (result == AGE_OK && whole_first)
        result = verify_whole();
    const unsigned char *bytes;
    int count = 1;
    while (result == AGE_OK && count > 0) {
        result = age_open_next(&bytes, &count);
        if (result == AGE_OK && !output_write(bytes, count))
            return WRITE_FAILED;
    }
    return end_of(result);
}

StreamEnd strong_stream_file(Direction direction, KeyKind keys, bool person) {
    int64_t length = file_length(in_fd);
    if (length < 0) {
        note_cause(INPUT_FILE);
        return READ_FAILED;
    }
    bytes_read = 0;
    read_failed = false;
    // an output written in place is preceded by a reading that verifies
    const bool twice = direction == DECRYPT && output_written_in_place();
    progress_start(twice ? 2 * length : length);
    StreamEnd end = direction == ENCRYPT ? seal(keys) : open_file(keys, person);
    age_end();
    return end;
}
