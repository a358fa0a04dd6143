/*
 * Writes a block in full to the output, and notes the output's cause when the write falls short.
 */
#include "write_all.h"

#include "../report/cause.h"
#include "../system/files.h"

bool write_all(int fd, const unsigned char *bytes, int count) {
    int put = file_write_all(fd, bytes, count);
    if (put != count)
        note_cause(OUTPUT_FILE, put == 0 ? "the output took no more bytes" : nullptr);
    return put == count;
}
