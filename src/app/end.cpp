/*
 * Ends one file's run or the whole run. close_file undoes the file's state: the hidden key entry,
 * the progress line, the input and the unfinished output. clean_up also wipes the secrets, and it
 * wipes them first. file_failed and fail_exit print their message, then the noted cause.
 */
#include <cstdio>
#include <cstdlib>

#include "../cipher/cipher.h"
#include "../console/console.h"
#include "../console/window.h"
#include "../output/output.h"
#include "../report/cause.h"
#include "../report/progress.h"
#include "../report/screen.h"
#include "../system/files.h"
#include "end.h"

int in_fd = -1;

static void close_file(bool in_handler) {
    end_key_hidden();
    progress_erase();
    if (!in_handler && in_fd != -1) {
        file_close(in_fd);
        in_fd = -1;
    }
    output_discard();
}

void clean_up(bool in_handler) {
    wipe_secrets();
    close_file(in_handler);
}

// The message first, where both streams share a screen.
static void say(const char *message) {
    fputs(message, messages());
    fflush(messages());
    print_cause();
}

void file_done() {
    close_file(false);
}

void file_failed(const char *message) {
    close_file(false);
    say(message);
    // The cause is forgotten once printed, so a later file's failure prints only its own.
    forget_cause();
}

void fail_exit(const char *message, int exit_code) {
    clean_up(false);
    if (message != nullptr)
        say(message);
    wait_at_end(exit_code);
    exit(exit_code);
}
