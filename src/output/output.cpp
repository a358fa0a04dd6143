// The parts of the output's life that are the same on every platform.
#include "output.h"

#include "../report/cause.h"
#include "../system/files.h"
#include "output_platform.h"

int out_fd = -1;

const char TAKEN_MEANWHILE[] = "another program put a file under the output's name meanwhile: kept";
const char REMOVED_MEANWHILE[] = "another program removed the output meanwhile";

bool output_check(const name_char *name, int in_fd, OutputSeen *seen) {
    seen->existed = file_exists(name);
    // An existing file whose identity cannot be read is given a value-initialized id, so seen->id
    // is never left unset.
    if (seen->existed && !file_id(name, &seen->id))
        seen->id = FileId{};
    bool usable = check_output(name, in_fd);
    if (!usable)
        note_cause(OUTPUT_FILE);
    return usable;
}

// Whether the name still holds what the person was asked about; the cause
// says what changed when it does not.
static bool as_seen(const name_char *name, const OutputSeen &seen) {
    FileId now;
    const bool known = file_id(name, &now);
    // A file seen at the check that now has neither an identity nor a presence was removed
    // meanwhile.
    if (seen.existed && !known && !file_exists(name)) {
        note_cause(OUTPUT_FILE, REMOVED_MEANWHILE);
        return false;
    }
    // With an identity now, the file must have existed and be the same one; without one, the name
    // must have been free and still be free. A file seen nowhere at the check but present now
    // falls through as taken.
    if (known ? seen.existed && same_file_id(now, seen.id) : !seen.existed && !file_exists(name))
        return true;
    note_cause(OUTPUT_FILE, TAKEN_MEANWHILE);
    return false;
}

bool output_open(const name_char *name, int in_fd, const OutputSeen *seen) {
    // A null seen skips the recheck entirely.
    if (seen != nullptr && !as_seen(name, *seen))
        return false;
    out_fd = open_output(name, in_fd);
    if (out_fd == -1)
        note_cause(OUTPUT_FILE);
    return out_fd != -1;
}

bool output_open_standard() {
    out_fd = open_standard_output();
    if (out_fd == -1)
        note_cause(OUTPUT_FILE);
    return out_fd != -1;
}

bool output_write(const unsigned char *bytes, int count) {
    // A pending in-place output is emptied before its first bytes; when that fails nothing is
    // written.
    return begin_in_place() && write_all(out_fd, bytes, count);
}

void note_write_failure(int put) {
    // A write that moved nothing gets its own text; a -1 leaves the cause to errno.
    note_cause(OUTPUT_FILE, put == 0 ? "the output took no more bytes" : nullptr);
}

bool write_all(int fd, const unsigned char *bytes, int count) {
    int put = file_write_all(fd, bytes, count);
    // A short count fails the write as an error does.
    if (put != count)
        note_write_failure(put);
    return put == count;
}
