#include <cstdio>
#include <cstdlib>

#include "../cipher/cipher.h"
#include "../console/window.h"
#include "../output/output.h"
#include "../report/cause.h"
#include "../report/progress.h"
#include "../system/files.h"
#include "end.h"

int in_fd = -1;

void clean_up(bool in_handler) {
    progress_erase();
    wipe_secrets();
    if (!in_handler && in_fd != -1) {
        file_close(in_fd);
        in_fd = -1;
    }
    output_discard();
}

void fail_exit(const char *message, int exit_code) {
    clean_up(false);
    if (message != nullptr)
        fputs(message, stdout);
    if (message != nullptr && exit_code != 0) {
        fflush(stdout); // the message first, where both streams share a screen
        print_cause();
    }
    wait_at_end(exit_code);
    exit(exit_code);
}
