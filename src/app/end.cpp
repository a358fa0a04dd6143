#include <cstdio>
#include <cstdlib>

#include "../cipher/cipher.h"
#include "../console/window.h"
#include "app.h"
#include "files.h"
#include "output.h"
#include "progress.h"

int in_fd = -1;
int out_fd = -1;

void fail_exit(const char *message, int exit_code) {
    progress_erase();
    wipe_secrets();
    if (in_fd != -1)
        file_close(in_fd);
    if (out_fd != -1)
        file_close(out_fd);
    output_discard();
    if (message != nullptr)
        fputs(message, stdout);
    if (message != nullptr && exit_code != 0) {
        fflush(stdout); // the message first, where both streams share a screen
        print_cause();
    }
    wait_at_end(exit_code);
    exit(exit_code);
}
