/*
 * File identity comparison and a full-write loop, built on each platform's file_id and file_write.
 */
#include "files.h"

bool same_file_id(const FileId &a, const FileId &b) {
    return a.volume == b.volume && a.index == b.index;
}

bool files_same(const name_char *a, const name_char *b) {
    FileId id_a, id_b;
    // A name that leads to no file makes the two count as different.
    return file_id(a, &id_a) && file_id(b, &id_b) && same_file_id(id_a, id_b);
}

int file_write_all(int fd, const unsigned char *buffer, int count) {
    for (int done = 0; done < count;) {
        int put = file_write(fd, buffer + done, count - done);
        // Returned as it is, so the bytes already written are not counted.
        if (put <= 0)
            return put;
        done += put;
    }
    return count;
}
