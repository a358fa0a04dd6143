/*
 * Makes a new age identity, lays it out as age-keygen's text (a creation time, the recipient and
 * the secret key), and writes it to standard output or to a new file only its owner may read. It
 * also prints the recipient of each identity in a file. Secret material sits in statics marked
 * with wipe_with_secrets and is wiped as soon as it is no longer needed. A failure in making,
 * writing or flushing returns 3 with the cause printed, and an unreadable identity file returns 1.
 */
#include "keygen.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "../age/age.h"
#include "../cipher/cipher.h"
#include "../report/cause.h"
#include "../system/files.h"
#include "../system/key_place.h"
#include "options.h"
#include "public_keys.h"

// The identity file's text, as age-keygen writes it: when it was made, its
// recipient's text, and the secret key; size AGE_IDENTITY_LENGTH + 128 at
// least.
static int identity_file_text(const AgeIdentity &identity, const char *public_text, char *text,
                              int size) {
    // If gmtime fails, created stays empty and the line reads "# created: " with nothing after it.
    char created[32] = "";
    const time_t now = time(nullptr);
    const struct tm *utc = gmtime(&now);
    if (utc != nullptr)
        strftime(created, sizeof created, "%Y-%m-%dT%H:%M:%SZ", utc);
    int length = snprintf(text, static_cast<size_t>(size), "# created: %s\n# public key: %s\n",
                          created, public_text);
    age_identity_text(identity, text + length);
    // The length advances by the fixed AGE_IDENTITY_LENGTH, not by anything age_identity_text
    // returns, and a newline ends the secret key's line.
    length += AGE_IDENTITY_LENGTH;
    text[length++] = '\n';
    return length;
}

// Writes the text into a new file, name, only its owner's; false, the cause
// noted and nothing left, when it exists or cannot be written.
static bool write_new_file(const name_char *name, const char *text, int length, bool folders) {
    name_files(nullptr, name);
    if (folders && !make_folders_of(name)) {
        note_cause(OUTPUT_FILE);
        return false;
    }
    // Checked before creating, so an existing file is refused rather than overwritten.
    if (file_exists(name)) {
        note_cause(OUTPUT_FILE, "it exists, and a new key never replaces a file");
        return false;
    }
    const int fd = file_create_private(name);
    if (fd == -1) {
        note_cause(OUTPUT_FILE);
        return false;
    }
    const bool written =
        file_write_all(fd, reinterpret_cast<const unsigned char *>(text), length) == length;
    if (!written)
        note_cause(OUTPUT_FILE);
    file_close(fd);
    // Only after a failed write, and after closing, so no partial file this call created is left
    // behind.
    if (!written)
        file_remove_created(name);
    return written;
}

int make_key() {
    static name_char default_path[NAME_BUF_SIZE];
    // "-o -" sends the identity text itself to standard output.
    const bool to_standard_output = options.output != nullptr && is_standard_stream(options.output);
    const name_char *name = options.output;
    if (name == nullptr && !default_identity_path(default_path, NAME_BUF_SIZE)) {
        note_cause(THE_KEY, "the environment names no folder for the default identity file "
                            "(HOME, XDG_CONFIG_HOME or APPDATA): give -o");
        print_cause();
        return 3;
    }
    if (name == nullptr)
        name = default_path;
    name_files(name, name);
    // kept where an interrupt's wipe reaches it
    static AgeIdentity identity;
    AgeRecipient recipient;
    wipe_with_secrets(&identity, sizeof identity);
    static char text[AGE_IDENTITY_LENGTH + 160];
    wipe_with_secrets(text, sizeof text);
    char public_text[AGE_RECIPIENT_LENGTH + 1] = {};
    // The recipient text is made only when both steps succeed; otherwise length stays 0 and the
    // run ends with 3.
    bool made = age_new_identity(&identity) && age_recipient_of(identity, &recipient);
    if (made)
        age_recipient_text(recipient, public_text);
    int length = made ? identity_file_text(identity, public_text, text, sizeof text) : 0;
    // Wiped as soon as the text exists, although text still holds the secret key until it is wiped
    // after the write.
    wipe(&identity, sizeof identity);
    if (!made) {
        fputs("Error in the system, not in the file.\n", stdout);
        print_cause();
        return 3;
    }
    bool done;
    if (to_standard_output) {
        done =
            fwrite(text, 1, static_cast<size_t>(length), stdout) == static_cast<size_t>(length) &&
            fflush(stdout) == 0;
    } else {
        // Folders are made only for the default path; a path given with -o must already have its
        // folders.
        done = write_new_file(name, text, length, options.output == nullptr);
        // The recipient is printed only when the identity went into a file, so standard output
        // never carries the secret key in that case.
        if (done)
            printf("%s\n", public_text);
    }
    wipe(text, sizeof text);
    if (!done) {
        fputs("Error writing the file.\n", stdout);
        print_cause();
        return 3;
    }
    return 0;
}

int show_public_keys() {
    if (!read_identities(options.public_of)) {
        print_cause();
        return 1;
    }
    int count = 0;
    const AgeIdentity *list = identities(&count);
    for (int i = 0; i < count; i++) {
        AgeRecipient recipient;
        char text[AGE_RECIPIENT_LENGTH + 1] = {};
        // Identities are forgotten before returning, so no secret key outlives the failure.
        if (!age_recipient_of(list[i], &recipient)) {
            forget_identities();
            fputs("Error in the system, not in the file.\n", stdout);
            print_cause();
            return 3;
        }
        age_recipient_text(recipient, text);
        printf("%s\n", text);
    }
    forget_identities();
    // A failed flush of the printed lines turns a complete listing into status 3.
    return fflush(stdout) == 0 ? 0 : 3;
}
