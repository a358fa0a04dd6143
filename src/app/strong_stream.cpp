#include "strong_stream.h"

#include <cstring>

#include "../age/age.h"
#include "../cipher/cipher.h"
#include "../console/console.h"
#include "../output/output.h"
#include "../report/cause.h"
#include "../report/progress.h"
#include "../system/files.h"
#include "end.h"
#include "plan.h"

static unsigned char passphrase[KEY_LINE_MAX];
static int passphrase_len = 0;

void keep_passphrase(const unsigned char *pass, int length) {
    wipe_with_secrets(passphrase, sizeof passphrase);
    wipe(passphrase, sizeof passphrase);
    memcpy(passphrase, pass, static_cast<size_t>(length));
    passphrase_len = length;
}

// The input as the module reads it, its progress counted as it is read.
static int from_input(unsigned char *bytes, int count) {
    int got = input_file_read(bytes, count);
    if (got < 0)
        note_cause(INPUT_FILE);
    else
        progress_update(got);
    return got;
}

static StreamEnd end_of(AgeResult result) {
    switch (result) {
    case AGE_OK:
        return STREAMED;
    case AGE_KEY_ERROR:
        return KEY_REFUSED;
    default:
        return READ_FAILED; // the file's own failure, or the module's: the cause says
    }
}

static StreamEnd seal() {
    const unsigned char *bytes;
    int count = 0;
    AgeResult result = age_seal_start(passphrase, static_cast<size_t>(passphrase_len),
                                      AGE_WORK_FACTOR, &bytes, &count);
    while (result == AGE_OK && count > 0) {
        if (!output_write(bytes, count))
            return WRITE_FAILED;
        result = age_seal_next(from_input, &bytes, &count);
    }
    return end_of(result);
}

static const int KEY_TRIES = 3;

// The passphrase tried on the header, and for a person who typed it another
// one asked for after each that does not open it. A line that cannot be read
// ends the tries; an empty one is a try.
static AgeResult try_passphrase(bool person) {
    for (int tries = 1;; tries++) {
        AgeResult result = passphrase_len > 0
                               ? age_open_key(passphrase, static_cast<size_t>(passphrase_len))
                               : AGE_KEY_ERROR;
        if (result != AGE_KEY_ERROR || !person || tries == KEY_TRIES)
            return result;
        progress_erase();
        forget_cause();
        wipe(passphrase, sizeof passphrase);
        passphrase_len = ask_key_again("The key does not open this file.\n", passphrase);
        if (passphrase_len < 0) {
            note_cause(INPUT_FILE, "the key does not open this file");
            return AGE_KEY_ERROR;
        }
    }
}

static StreamEnd open_file(bool person) {
    AgeResult result = age_open_start(from_input);
    if (result == AGE_OK)
        result = try_passphrase(person);
    if (result == AGE_KEY_ERROR && passphrase_len == 0)
        note_cause(INPUT_FILE, "the key does not open this file");
    const unsigned char *bytes;
    int count = 1;
    while (result == AGE_OK && count > 0) {
        result = age_open_next(&bytes, &count);
        if (result == AGE_OK && !output_write(bytes, count))
            return WRITE_FAILED;
    }
    return end_of(result);
}

StreamEnd strong_stream_file(Direction direction, bool person) {
    int64_t length = file_length(in_fd);
    if (length < 0) {
        note_cause(INPUT_FILE);
        return READ_FAILED;
    }
    progress_start(length);
    StreamEnd end = direction == ENCRYPT ? seal() : open_file(person);
    age_end();
    return end;
}
