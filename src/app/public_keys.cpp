/*
 * Reads the keys the command line names into two fixed static arrays: recipients for -r and -R,
 * and identities for -i or a given file. recipients() and identities() hand these arrays out with
 * their counts. A key file is read whole, split by walk_key_lines and passed line by line to
 * parse_recipient or parse_identity, and its bytes are wiped afterwards. Identities accumulate
 * across calls until forget_identities clears them.
 */
#include "public_keys.h"

#include <cstdlib>
#include <cstring>

#include "../cipher/cipher.h"
#include "../report/cause.h"
#include "../system/files.h"
#include "key_lines.h"
#include "options.h"

// A key file is small: a person's keys, a team's recipients.
static const int KEY_FILE_LIMIT = 1 << 20;
// The identity array's size; parse_identity refuses the next key once this many are held.
static const int MAX_IDENTITIES = 512;

static AgeRecipient recipient_list[AGE_MAX_RECIPIENTS];
static int recipient_count = 0;
static AgeIdentity identity_list[MAX_IDENTITIES];
static int identity_count = 0;

// Takes the next free slot and counts it before age_parse_recipient reports whether the text
// parsed.
static bool parse_recipient(const char *text, int length) {
    if (recipient_count == AGE_MAX_RECIPIENTS) {
        note_cause(THE_KEY, "more than 512 public keys are given");
        return false;
    }
    return age_parse_recipient(text, length, &recipient_list[recipient_count++]);
}

static bool parse_identity(const char *text, int length) {
    if (identity_count == MAX_IDENTITIES) {
        note_cause(THE_KEY, "more than 512 secret keys are given");
        return false;
    }
    return age_parse_identity(text, length, &identity_list[identity_count++]);
}

// Reads file whole into *bytes (*count): false, the cause noted, when it
// cannot be read or is longer than a key file.
static bool read_whole(const name_char *file, unsigned char **bytes, int *count) {
    const int fd = is_standard_stream(file) ? file_open_standard_input() : file_open_input(file);
    if (fd == -1) {
        note_cause(INPUT_FILE);
        return false;
    }
    *bytes = static_cast<unsigned char *>(malloc(KEY_FILE_LIMIT + 1));
    *count = 0;
    // got starts at 1 so the loop runs at least once. The buffer is one byte over the limit: a
    // file of exactly 1048576 bytes reads to its end (got 0), while a longer one fills byte
    // 1048577 and stops the loop with got above 0.
    int got = 1;
    while (*bytes != nullptr && got > 0 && *count <= KEY_FILE_LIMIT) {
        got = file_read(fd, *bytes + *count, KEY_FILE_LIMIT + 1 - *count);
        *count += got > 0 ? got : 0;
    }
    if (got < 0)
        note_cause(INPUT_FILE);
    file_close(fd);
    if (*bytes == nullptr)
        note_cause(INPUT_FILE, "there is no memory to read it");
    else if (*count > KEY_FILE_LIMIT)
        note_cause(INPUT_FILE, "it is longer than a key file can be (1 MiB)");
    // True only when reading reached the end of the file; a read error, no memory or an overlong
    // file each leave got nonzero.
    return *bytes != nullptr && got == 0;
}

// The keys of file, each line walked as walk_key_lines does, for take. The
// file's bytes are wiped, being secret for identities.
static bool read_key_lines(const name_char *file, bool (*take)(const char *, int), int *taken) {
    name_files(file, nullptr);
    unsigned char *bytes = nullptr;
    int count = 0;
    *taken = 0;
    // Lines are walked only when the whole file was read, and the bytes are wiped either way.
    const bool read = read_whole(file, &bytes, &count) && walk_key_lines(bytes, count, take, taken);
    if (bytes != nullptr)
        wipe(bytes, static_cast<size_t>(count));
    free(bytes);
    return read;
}

bool read_recipients() {
    for (int i = 0; i < options.public_key_count; i++) {
        const PublicKeyOption &o = options.public_keys[i];
        int taken = 0;
        if (o.kind == 'R' && !read_key_lines(o.value, parse_recipient, &taken))
            return false;
        if (o.kind == 'R' && taken == 0) {
            note_cause(INPUT_FILE, "it holds no public key");
            return false;
        }
        if (o.kind != 'r')
            continue;
        // the argument as bytes: a key is ASCII, and anything else is refused
        char text[AGE_IDENTITY_LENGTH + 2];
        int length = 0;
        // At most one character past an identity's length is copied, so an overlong argument is
        // not cut to fit; any value outside 1 to 0x7E becomes '?'.
        for (; o.value[length] != 0 && length < AGE_IDENTITY_LENGTH + 1; length++)
            text[length] = o.value[length] > 0 && o.value[length] < 0x7F
                               ? static_cast<char>(o.value[length])
                               : '?';
        // a secret key given by mistake is not repeated
        static const name_char OPTION_R[] = {'-', 'r', 0};
        // When the argument begins as a secret key, the cause names it only as -r.
        name_files(strncmp(text, "AGE-SECRET-KEY-", 15) == 0 ? OPTION_R : o.value, nullptr);
        if (!parse_recipient(text, length)) {
            const SavedCause why = take_cause();
            note_cause(INPUT_FILE, why.phrase);
            return false;
        }
    }
    return true;
}

const AgeRecipient *recipients(int *count) {
    *count = recipient_count;
    return recipient_list;
}

bool read_identities(const name_char *file) {
    wipe_with_secrets(identity_list, sizeof identity_list);
    int taken = 0;
    if (!read_key_lines(file, parse_identity, &taken)) {
        // A failed file wipes every identity held, including those of earlier files.
        forget_identities();
        return false;
    }
    if (taken == 0) {
        note_cause(INPUT_FILE, "it holds no secret key (AGE-SECRET-KEY-1...)");
        return false;
    }
    return true;
}

bool read_given_identities() {
    for (int i = 0; i < options.public_key_count; i++)
        if (options.public_keys[i].kind == 'i' && !read_identities(options.public_keys[i].value))
            return false;
    return true;
}

const AgeIdentity *identities(int *count) {
    *count = identity_count;
    return identity_list;
}

void forget_identities() {
    wipe(identity_list, sizeof identity_list);
    identity_count = 0;
}
