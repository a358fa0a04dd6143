// The strong format's module as a filter, for the tests that drive the age
// program beside it: "age_tool seal PASSPHRASE WORK_FACTOR" or "age_tool open
// PASSPHRASE", standard input to standard output. Status 0, or 2 for a key
// error, 3 for a file error, 1 for another failure; the cause on standard
// error.
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "age/age.h"
#include "report/cause.h"

static int from_standard_input(unsigned char *bytes, int count) {
    ssize_t got = read(0, bytes, count);
    if (got < 0)
        note_cause(INPUT_FILE);
    return static_cast<int>(got);
}

static bool put(const unsigned char *bytes, int count) {
    return write(1, bytes, count) == count;
}

static int status_of(AgeResult result) {
    age_end();
    print_cause();
    return result == AGE_KEY_ERROR ? 2 : result == AGE_FILE_ERROR ? 3 : 1;
}

int main(int argc, char **argv) {
    if (argc < 3)
        return 1;
    name_files("standard input", nullptr);
    const unsigned char *pass = reinterpret_cast<unsigned char *>(argv[2]);
    size_t pass_len = strlen(argv[2]);
    const unsigned char *bytes;
    int count = 0;
    AgeResult result;
    if (strcmp(argv[1], "seal") == 0 && argc == 4) {
        result = age_seal_start(pass, pass_len, atoi(argv[3]), &bytes, &count);
        while (result == AGE_OK && count > 0 && put(bytes, count))
            result = age_seal_next(from_standard_input, &bytes, &count);
    } else if (strcmp(argv[1], "open") == 0) {
        result = age_open_start(from_standard_input);
        if (result == AGE_OK)
            result = age_open_key(pass, pass_len);
        count = 1;
        while (result == AGE_OK && count > 0) {
            result = age_open_next(&bytes, &count);
            if (result == AGE_OK && !put(bytes, count))
                return 1;
        }
    } else {
        return 1;
    }
    if (result != AGE_OK || count != 0)
        return status_of(result == AGE_OK ? AGE_FAILED : result);
    age_end();
    return 0;
}
