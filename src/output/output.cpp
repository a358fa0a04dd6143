// The parts of the output's life that are the same on every platform.
#include "output.h"

#include "../report/cause.h"
#include "../system/files.h"
#include "../system/interrupts.h"
#include "output_platform.h"

int out_fd = -1;

bool output_check(const name_char *name, int in_fd) {
    bool usable = check_output(name, in_fd);
    if (!usable)
        note_cause(OUTPUT_FILE);
    return usable;
}

bool output_open(const name_char *name, int in_fd) {
    // An interrupt held back while the last output was put in place ends
    // the run here, before another begins.
    interrupts_hold(false);
    out_fd = open_output(name, in_fd);
    if (out_fd == -1)
        note_cause(OUTPUT_FILE);
    return out_fd != -1;
}

bool output_write(const unsigned char *bytes, int count) {
    return write_all(out_fd, bytes, count);
}

void note_write_failure(int put) {
    note_cause(OUTPUT_FILE, put == 0 ? "the output took no more bytes" : nullptr);
}

bool write_all(int fd, const unsigned char *bytes, int count) {
    int put = file_write_all(fd, bytes, count);
    if (put != count)
        note_write_failure(put);
    return put == count;
}
