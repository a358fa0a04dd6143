#include <cstring>

#include "age.h"

// The run's test of a file's first bytes, for its naming rule: an age file
// begins with its version line, or the armor with its first line.
bool age_beginning(const unsigned char *bytes, int count) {
    static const char *const BEGINNINGS[] = {"age-encryption.org/v1\n",
                                             "-----BEGIN AGE ENCRYPTED FILE-----"};
    for (const char *text : BEGINNINGS) {
        int length = static_cast<int>(strlen(text));
        if (count >= length && memcmp(bytes, text, length) == 0)
            return true;
    }
    return false;
}
