// The lines of a key file (a recipients or an identity file), walked from
// its bytes: what the file reader hands each key to, apart from the reading.
#pragma once

// Each line of bytes (count of them) that is neither empty nor a comment (#)
// is a key for take; a line end may be CR LF, and blanks around a key are not
// its. Stops at the first key take refuses: false, with take's cause said of
// its line ("line N: ..."). How many keys were handed to take, the refused one
// too, goes to *taken.
bool walk_key_lines(const unsigned char *bytes, int count, bool (*take)(const char *, int),
                    int *taken);
