#include <cstdio>
#include <cstring>

#include "../cipher/cipher.h"
#include "../console/console.h"
#include "app.h"
#include "files.h"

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

int run(int argc, char **argv) {
    char out_name[NAME_BUF_SIZE];
    memset(out_name, 0, sizeof out_name);
    if (argc <= 1) {
        print_usage();
        return 1;
    }
    int key_len = argc == 2 ? prompt_hidden_key() : take_key_argument(argv[2]);
    if (key_len < 1)
        fail_exit("Key error.\n", 2);
    prepare_working_key(key_len);

    Direction direction = form_output_name(argv[1], out_name, NAME_BUF_SIZE);
    in_fd = file_open_input(argv[1]);
    if (in_fd == -1)
        fail_exit("Read error in the file.\n", 3);
    if (direction == NAME_TOO_LONG)
        fail_exit("Error writing the file.\n", 3);
    out_fd = file_open_output(out_name, in_fd);
    if (out_fd == -1)
        fail_exit("Error writing the file.\n", 3);

    name_for_report(argv[1]);
    name_for_report(out_name);
    printf("Input  file : \"%s\"\n", argv[1]);
    printf("Output file : \"%s\"\n", out_name);
    printf(direction == DECRYPT ? "Decrypting ...\n" : "Encrypting ...\n");

    stream_file(direction);
    fail_exit("", 0);
}
