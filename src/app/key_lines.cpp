/*
 * Splits a key file's bytes into lines, trims blanks and a trailing CR from each, skips empty and
 * '#' lines, and hands each remaining key to take; the first refusal ends the walk, with take's
 * cause restated as the line's.
 */
#include "key_lines.h"

#include <cstdio>

#include "../report/cause.h"

// A key's refusal, as the module noted it, said of the line it is on: the
// phrase in a buffer that lasts until the run ends.
static void note_on_line(int line, const char *phrase) {
    static char said[160];
    snprintf(said, sizeof said, "line %d: %s", line, phrase);
    note_cause(INPUT_FILE, said);
}

bool walk_key_lines(const unsigned char *bytes, int count, bool (*take)(const char *, int),
                    int *taken) {
    *taken = 0;
    const char *text = reinterpret_cast<const char *>(bytes);
    bool walked = true;
    // A last line with no '\n' is still walked, since end stops at count.
    for (int at = 0, line = 1; walked && at < count; line++) {
        int end = at;
        while (end < count && text[end] != '\n')
            end++;
        int first = at, last = end;
        while (first < last && (text[first] == ' ' || text[first] == '\t'))
            first++;
        while (last > first &&
               (text[last - 1] == ' ' || text[last - 1] == '\t' || text[last - 1] == '\r'))
            last--;
        // A '#' marks a comment only as the first character after the blanks, so "  # x" is
        // skipped but "k#x" is a key.
        if (last > first && text[first] != '#') {
            if (!take(text + first, last - first)) {
                const SavedCause why = take_cause();
                note_on_line(line, why.noted && why.phrase != nullptr ? why.phrase
                                                                      : "the key is refused");
                walked = false;
            }
            // Counted after a refusal too, so *taken includes the refused key.
            ++*taken;
        }
        at = end + 1;
    }
    return walked;
}
