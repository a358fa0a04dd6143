#include <cstring>

#include "age.h"

// A stream that begins so is the format's, whatever its version, and is read
// as such: another version is refused as one, never taken for other bytes.
bool age_beginning(const unsigned char *bytes, int count) {
    static const char *const BEGINNINGS[] = {"age-encryption.org/",
                                             "-----BEGIN AGE ENCRYPTED FILE-----"};
    for (const char *text : BEGINNINGS) {
        int length = static_cast<int>(strlen(text));
        if (count >= length && memcmp(bytes, text, length) == 0)
            return true;
    }
    return false;
}
