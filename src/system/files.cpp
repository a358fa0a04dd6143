#include "files.h"

int file_write_all(int fd, const unsigned char *buffer, int count) {
    for (int done = 0; done < count;) {
        int put = file_write(fd, buffer + done, count - done);
        if (put <= 0)
            return put;
        done += put;
    }
    return count;
}
