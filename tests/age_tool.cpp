// The strong format's module as a filter, for the tests that drive the age
// program beside it, standard input to standard output:
//   age_tool [-a] seal PASSPHRASE WORK_FACTOR   sealed with a passphrase
//   age_tool [-a] seal-to RECIPIENT...          sealed for public keys
//   age_tool open PASSPHRASE                    opened with a passphrase
//   age_tool open-with IDENTITY_FILE            opened with its secret keys
//   age_tool recipient IDENTITY_FILE            each secret key's public key
//   age_tool keygen                             a new secret key
// -a writes the armor. Status 0, or 2 for a key error, 3 for a file error,
// 1 for another failure; the cause on standard error.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "age/age.h"
#include "cipher/cipher.h"
#include "report/cause.h"

static int from_standard_input(unsigned char *bytes, int count) {
    ssize_t got = read(0, bytes, count);
    if (got < 0)
        note_cause(INPUT_FILE);
    return static_cast<int>(got);
}

// Set once in main from -a; put and seal_rest check it, but opening output is never armored.
static bool armored;

static bool put_text(const char *text, int length) {
    return write(1, text, length) == length;
}

// Unarmored bytes go straight to standard output; armored ones are turned by age_armor_next into
// text, which is then written. A short write counts as failure.
static bool put(const unsigned char *bytes, int count) {
    if (!armored)
        return write(1, bytes, count) == count;
    const char *text;
    int length;
    return age_armor_next(bytes, count, &text, &length) && put_text(text, length);
}

// Ends the age session and prints the noted cause before mapping the result: AGE_KEY_ERROR gives
// 2, AGE_FILE_ERROR gives 3, anything else 1. main also calls it directly when parsing fails
// before any session starts.
static int status_of(AgeResult result) {
    age_end();
    print_cause();
    return result == AGE_KEY_ERROR ? 2 : result == AGE_FILE_ERROR ? 3 : 1;
}

// The secret keys of an identity file: one a line, "#" comments and empty
// lines skipped; false when a line is no secret key.
static bool read_identities(const char *name, std::vector<AgeIdentity> *identities) {
    std::ifstream in(name, std::ios::binary);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        AgeIdentity identity;
        bool parsed = age_parse_identity(line.data(), static_cast<int>(line.size()), &identity);
        // The line is wiped before the parse result is checked, so a line that fails to parse is
        // wiped too.
        wipe(&line[0], line.size());
        if (!parsed)
            return false;
        identities->push_back(identity);
        // The vector holds its own copy, so the local is wiped after the push.
        wipe(&identity, sizeof identity);
    }
    // A file holding only comments and empty lines fails just as an unparsable line does.
    return !identities->empty();
}

// Takes the result of a seal start and the first bytes it produced. It writes the armor header if
// armored, then alternates between writing the current bytes and asking age_seal_next for more,
// then writes the armor footer.
static AgeResult seal_rest(AgeResult result, const unsigned char *bytes, int count) {
    const char *text;
    int length;
    if (armored) {
        age_armor_start(&text, &length);
        if (!put_text(text, length))
            return AGE_FAILED;
    }
    // Stops when count reaches 0 (end of output), when a step fails, or when put fails.
    while (result == AGE_OK && count > 0 && put(bytes, count))
        result = age_seal_next(from_standard_input, &bytes, &count);
    // Leaving the loop with AGE_OK but a nonzero count means put failed, or that count went
    // negative.
    if (result == AGE_OK && count != 0)
        return AGE_FAILED;
    // The footer is written only after every piece was sealed and written.
    if (result == AGE_OK && armored) {
        age_armor_end(&text, &length);
        if (!put_text(text, length))
            return AGE_FAILED;
    }
    return result;
}

static AgeResult open_rest(AgeResult result) {
    const unsigned char *bytes;
    // Starts at 1 so the loop runs at least once; age_open_next sets it to 0 at the end.
    int count = 1;
    while (result == AGE_OK && count > 0) {
        result = age_open_next(&bytes, &count);
        if (result == AGE_OK && write(1, bytes, count) != count)
            return AGE_FAILED;
    }
    return result;
}

// Both paths end the session: failures through status_of, which also prints the cause.
static int finish(AgeResult result) {
    if (result != AGE_OK)
        return status_of(result);
    age_end();
    return 0;
}

int main(int argc, char **argv) {
    // -a is recognized only as the first argument; shifting argv keeps the mode at argv[1] either
    // way.
    armored = argc > 1 && strcmp(argv[1], "-a") == 0;
    if (armored) {
        argc--;
        argv++;
    }
    // A missing mode exits with 1 and prints no cause.
    if (argc < 2)
        return 1;
    name_files("standard input", nullptr);
    const std::string mode = argv[1];
    const unsigned char *bytes = nullptr;
    int count = 0;
    if (mode == "seal" && argc == 4) {
        const unsigned char *pass = reinterpret_cast<unsigned char *>(argv[2]);
        // atoi gives 0 for a work factor with no digits.
        AgeResult result = age_seal_start(pass, strlen(argv[2]), atoi(argv[3]), &bytes, &count);
        return finish(seal_rest(result, bytes, count));
    }
    if (mode == "seal-to" && argc >= 3) {
        // One recipient per argument after the mode; any unparsable one exits with 2 before
        // sealing starts.
        std::vector<AgeRecipient> recipients(argc - 2);
        for (int i = 2; i < argc; i++)
            if (!age_parse_recipient(argv[i], static_cast<int>(strlen(argv[i])),
                                     &recipients[i - 2]))
                return status_of(AGE_KEY_ERROR);
        AgeResult result = age_seal_start_recipients(
            recipients.data(), static_cast<int>(recipients.size()), &bytes, &count);
        return finish(seal_rest(result, bytes, count));
    }
    if (mode == "open" && argc == 3) {
        AgeResult result = age_open_start(from_standard_input);
        if (result == AGE_OK)
            result = age_open_key(reinterpret_cast<unsigned char *>(argv[2]), strlen(argv[2]));
        return finish(open_rest(result));
    }
    std::vector<AgeIdentity> identities;
    if ((mode == "open-with" || mode == "recipient") && argc == 3 &&
        !read_identities(argv[2], &identities))
        return status_of(AGE_KEY_ERROR);
    // Stays AGE_FAILED for an unknown mode or a wrong argument count, which gives status 1.
    AgeResult result = AGE_FAILED;
    if (mode == "open-with" && argc == 3) {
        result = age_open_start(from_standard_input);
        // Here AGE_OK means the header asks for a passphrase. A key error instead leads on to the
        // identities, after its cause is dropped.
        if (result == AGE_KEY_ERROR) {
            forget_cause();
            result = age_open_identities(identities.data(), static_cast<int>(identities.size()));
        } else if (result == AGE_OK) {
            note_cause(INPUT_FILE, "the file was made for a passphrase, not a public key");
            result = AGE_KEY_ERROR;
        }
        // With a failed result, open_rest returns at once without reading.
        result = open_rest(result);
    } else if (mode == "recipient" && argc == 3) {
        result = AGE_OK;
        for (const AgeIdentity &identity : identities) {
            AgeRecipient recipient;
            // One byte past the text holds the newline, which is written in place of a terminator.
            char text[AGE_RECIPIENT_LENGTH + 1];
            if (!age_recipient_of(identity, &recipient)) {
                result = AGE_FAILED;
                break;
            }
            age_recipient_text(recipient, text);
            text[AGE_RECIPIENT_LENGTH] = '\n';
            // A failed write marks the result but lets later keys still be written.
            if (!put_text(text, sizeof text))
                result = AGE_FAILED;
        }
    } else if (mode == "keygen" && argc == 2) {
        AgeIdentity identity;
        char text[AGE_IDENTITY_LENGTH + 1];
        // If no key can be made, result stays AGE_FAILED, so the status is 1.
        if (age_new_identity(&identity)) {
            age_identity_text(identity, text);
            text[AGE_IDENTITY_LENGTH] = '\n';
            result = put_text(text, sizeof text) ? AGE_OK : AGE_FAILED;
            wipe(text, sizeof text);
        }
        wipe(&identity, sizeof identity);
    }
    // Runs for every mode that reaches here; the vector is empty except for open-with and
    // recipient.
    if (!identities.empty())
        wipe(identities.data(), identities.size() * sizeof identities[0]);
    return finish(result);
}
