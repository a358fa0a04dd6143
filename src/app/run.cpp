#include <cstdio>
#include <cstring>

#include "../cipher/cipher.h"
#include "../console/console.h"
#include "../console/window.h"
#include "app.h"
#include "files.h"
#include "output.h"
#include "privacy.h"

int take_key_argument(const char *key) {
    size_t length = strlen(key);
    if (length > static_cast<size_t>(WORKING_KEY_LEN))
        length = WORKING_KEY_LEN;
    memcpy(key_buf, key, length);
    key_buf[length] = 0;
    return static_cast<int>(length);
}

static void print_usage() {
    printf("Xaltep v1.1 - Encrypts and decrypts a binary file with the Vigenere cipher.\n");
    printf("Usage: Xaltep.exe [filename.ext[.kmr]] [\"key\"]\n");
}

// A name as the report shows it: converted for the console (on Windows each
// character of a name that fits the name buffer takes at most two bytes of
// the OEM code page), then with its control characters escaped.
static const char *shown_name(const name_char *name) {
    static char converted[2 * NAME_BUF_SIZE + 8];
    static char shown[4 * sizeof converted];
    name_for_report(name, converted, sizeof converted);
    escape_controls(converted, shown, sizeof shown, REPORT_IN_UTF8);
    return shown;
}

static void print_report(const name_char *in_name, const name_char *out_name, Direction direction) {
    printf("Input  file : \"%s\"\n", shown_name(in_name));
    printf("Output file : \"%s\"\n", shown_name(out_name));
    printf(direction == DECRYPT ? "Decrypting ...\n" : "Encrypting ...\n");
}

int run(int argc, name_char **argv) {
    name_char out_name[NAME_BUF_SIZE];
    memset(out_name, 0, sizeof out_name);
    decide_wait_at_end(argc >= 3);
    if (argc <= 1) {
        print_usage();
        if (waits_at_end()) // a double click
            printf("Drop a file onto Xaltep.exe to encrypt or decrypt it, or run it from a "
                   "Command Prompt.\n");
        wait_at_end(1);
        return 1;
    }
    keep_process_private();
    int key_len;
    if (argc == 2) {
        key_len = prompt_hidden_key();
    } else {
        key_len = take_key_argument(key_argument_bytes(argv[2]));
        hide_key_argument(argv);
    }
    if (key_len < 1)
        fail_exit("Key error.\n", 2);
    prepare_working_key(key_len);

    Direction direction = ENCRYPT;
    bool name_fits = form_output_name(argv[1], out_name, NAME_BUF_SIZE, &direction);
    in_fd = file_open_input(argv[1]);
    if (in_fd == -1)
        fail_exit("Read error in the file.\n", 3);
    if (!name_fits)
        fail_exit("Error writing the file.\n", 3);
    out_fd = output_open(out_name, in_fd);
    if (out_fd == -1)
        fail_exit("Error writing the file.\n", 3);

    print_report(argv[1], out_name, direction);
    stream_file(direction);
    stop_if_interrupted();
    output_complete();
    fail_exit("", 0);
}
