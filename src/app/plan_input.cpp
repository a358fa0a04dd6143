// An input as the plan looks at it and as its turn reads it: the bytes the
// look read are kept, since a FIFO or a pipe gives them only once, and are
// read again first.
#include <cstdlib>
#include <cstring>

#include "../age/age.h"
#include "../cipher/cipher.h"
#include "../report/cause.h"
#include "../system/files.h"
#include "end.h"
#include "options.h"
#include "plan.h"
#include "plan_input.h"

bool open_planned_input(FilePlan *plan) {
    if (plan->fd != -1)
        return true;
    plan->fd = is_standard_stream(plan->in_name) ? file_open_standard_input()
                                                 : file_open_input(plan->in_name);
    if (plan->fd == -1)
        note_cause(INPUT_FILE);
    return plan->fd != -1;
}

// A look reads a little at a time, so that what it keeps is little more than
// it needed; a header longer than this is no file the program can open.
static const int LOOK_STEP = 4096;
static const int LOOK_LIMIT = 1 << 20;

// The plan whose input is read: by the look, which keeps what it reads, or
// at its turn.
static FilePlan *reading = nullptr;

// The kept bytes not yet read again, at most count of them into bytes.
static int read_kept(FilePlan *plan, unsigned char *bytes, int count) {
    int part = plan->kept_count - plan->kept_at;
    part = part < count ? part : count;
    memcpy(bytes, plan->kept + plan->kept_at, static_cast<size_t>(part));
    plan->kept_at += part;
    return part;
}

// Reads from the descriptor into the kept bytes, and gives them out too.
static int read_keeping(FilePlan *plan, unsigned char *bytes, int count) {
    count = count < LOOK_STEP ? count : LOOK_STEP;
    if (plan->kept_count + count > LOOK_LIMIT) {
        note_cause(INPUT_FILE, "its header is longer than an age file's can be");
        return -1;
    }
    void *grown = realloc(plan->kept, static_cast<size_t>(plan->kept_count + count));
    if (grown == nullptr) {
        note_cause(INPUT_FILE, "there is no memory to read it");
        return -1;
    }
    plan->kept = static_cast<unsigned char *>(grown);
    int got = file_read(plan->fd, plan->kept + plan->kept_count, count);
    if (got < 0) {
        note_cause(INPUT_FILE);
        return -1;
    }
    plan->kept_count += got;
    return read_kept(plan, bytes, got);
}

// The kept bytes, once read again, are no longer needed: they may be plain
// text, and go.
static void drop_kept(FilePlan *plan) {
    if (plan->kept != nullptr)
        wipe(plan->kept, static_cast<size_t>(plan->kept_count));
    free(plan->kept);
    plan->kept = nullptr;
    plan->kept_count = plan->kept_at = 0;
}

static bool read_failed = false;

static int look_read(unsigned char *bytes, int count) {
    FilePlan *plan = reading;
    if (plan->kept_at < plan->kept_count)
        return read_kept(plan, bytes, count);
    int got = read_keeping(plan, bytes, count);
    read_failed = read_failed || got < 0;
    return got;
}

// The look's end: what it found, with its cause, and the kept bytes to be
// read again from their first.
static bool look_ends(FilePlan *plan, Found found) {
    plan->found = found;
    plan->cause = take_cause();
    plan->kept_at = 0;
    return found == LOOKED_FINE;
}

bool look_at_beginning(FilePlan *plan, bool *age_stream) {
    *age_stream = false;
    if (!open_planned_input(plan))
        return look_ends(plan, LOOK_FAILED);
    reading = plan;
    read_failed = false;
    unsigned char bytes[AGE_BEGINNING_SIZE];
    int count = 0;
    while (count < AGE_BEGINNING_SIZE) {
        int got = look_read(bytes + count, AGE_BEGINNING_SIZE - count);
        if (got < 0) { // what the input is stays unknown: nothing to report
            file_close(plan->fd);
            plan->fd = -1;
            return look_ends(plan, LOOK_FAILED);
        }
        if (got == 0)
            break;
        count += got;
    }
    *age_stream = age_beginning(bytes, count);
    wipe(bytes, sizeof bytes);
    return look_ends(plan, LOOKED_FINE);
}

// A failure of the library or of memory is not the file's: it is met again,
// and said, at the file's turn.
void judge_header(FilePlan *plan) {
    if (!open_planned_input(plan)) {
        look_ends(plan, LOOK_FAILED);
        return;
    }
    reading = plan;
    read_failed = false;
    AgeResult result = age_open_start(look_read);
    age_end();
    // the one key error of a header's look: a file made for public keys
    if (result == AGE_KEY_ERROR) {
        forget_cause();
        plan->keys = IDENTITY_KEYS;
    }
    look_ends(plan, result == AGE_FILE_ERROR || read_failed ? LOOK_FAILED : LOOKED_FINE);
}

void input_turn(FilePlan *plan) {
    in_fd = plan->fd;
    plan->fd = -1;
    plan->kept_at = 0;
    reading = plan;
}

void input_back(FilePlan *plan) {
    plan->fd = in_fd;
    in_fd = -1;
    reading = nullptr;
}

int input_file_read(unsigned char *bytes, int count) {
    FilePlan *plan = reading;
    if (plan != nullptr && plan->kept_at < plan->kept_count) {
        int part = read_kept(plan, bytes, count);
        if (plan->kept_at == plan->kept_count)
            drop_kept(plan);
        return part;
    }
    return file_read(in_fd, bytes, count);
}
