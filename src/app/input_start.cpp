#include "input_start.h"

#include <cstring>

#include "../age/age.h"
#include "../output/output_name.h"
#include "../system/files.h"
#include "end.h"

// Enough for the longest beginning an age file may have: the armor's line.
static unsigned char kept[40];
static int kept_count = 0, kept_at = 0;
static const name_char *open_name = nullptr;
static bool looked = false, begins = false;

void input_opened(const name_char *name) {
    open_name = name;
    kept_count = kept_at = 0;
    looked = begins = false;
}

// Reads up to sizeof kept bytes of fd into beginning, fewer only at its end;
// a failed read is met again, and said, when the input is read.
static int read_beginning(int fd, unsigned char *beginning) {
    int count = 0;
    while (count < static_cast<int>(sizeof kept)) {
        int got = file_read(fd, beginning + count, static_cast<int>(sizeof kept) - count);
        if (got <= 0)
            break;
        count += got;
    }
    return count;
}

bool named_and_begins_as_age(const name_char *name) {
    if (!has_extension(name, AGE_EXT))
        return false;
    if (name == open_name && in_fd != -1) {
        if (!looked) {
            kept_count = read_beginning(in_fd, kept);
            begins = age_beginning(kept, kept_count);
            looked = true;
        }
        return begins;
    }
    if (file_is_stream(name))
        return true;
    int fd = file_open_input(name);
    if (fd == -1)
        return true; // its open fails again at its turn, and is said then
    unsigned char beginning[sizeof kept];
    int count = read_beginning(fd, beginning);
    file_close(fd);
    return age_beginning(beginning, count);
}

bool beginning_unknown(const name_char *name) {
    return has_extension(name, AGE_EXT) && !(name == open_name && in_fd != -1) &&
           file_is_stream(name);
}

int input_file_read(unsigned char *bytes, int count) {
    if (kept_at < kept_count) {
        int part = kept_count - kept_at < count ? kept_count - kept_at : count;
        memcpy(bytes, kept + kept_at, static_cast<size_t>(part));
        kept_at += part;
        return part;
    }
    return file_read(in_fd, bytes, count);
}
