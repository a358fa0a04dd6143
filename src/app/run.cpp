#include <cstdio>
#include <cstring>

#include "../cipher/cipher.h"
#include "../console/console.h"
#include "../console/window.h"
#include "../output/output.h"
#include "../output/output_name.h"
#include "../report/cause.h"
#include "../report/names.h"
#include "../system/files.h"
#include "../system/interrupts.h"
#include "../system/privacy.h"
#include "end.h"
#include "run.h"
#include "stream.h"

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
    printf("Usage: %s [filename.ext[.kmr]] [\"key\"]\n", PROGRAM_NAME);
}

static void print_help() {
    print_usage();
    printf("\n"
           "The key is the second argument, quoted if it holds spaces (arguments after\n"
           "it are ignored), or else the first line of standard input: typed at the\n"
           "prompt, where it does not show, and asked for twice to encrypt, or piped in.\n"
           "A name ending in .kmr (in any case) is decrypted into the name without it;\n"
           "any other name is encrypted into the name with .kmr added. An existing\n"
           "output is replaced.\n"
           "Exit status: 0 done, 1 usage shown, 2 key error, 3 file error.\n"
           "%s\n"
           "Weak cipher: anyone who has the encrypted file and can guess its first few\n"
           "bytes (every PDF begins with %%PDF-1.4) can compute the key from them, so\n"
           "never use as the key a password you use anywhere else.\n",
           MORE_HELP);
}

static bool is_option(const name_char *argument, const char *option) {
    for (; *option != 0; argument++, option++)
        if (*argument != static_cast<name_char>(*option))
            return false;
    return *argument == 0;
}

// --help, -h (and /? on Windows) or --version as the only argument, when no
// file has that name; false for any other argument.
static bool answered_option(const name_char *argument) {
    const bool help = is_option(argument, "--help") || is_option(argument, "-h") ||
                      (SLASH_QUESTION_HELP && is_option(argument, "/?"));
    const bool version = is_option(argument, "--version");
    if ((!help && !version) || file_exists(argument))
        return false;
    if (help)
        print_help();
    else
        printf("%s 1.1\n", PROGRAM_NAME);
    return true;
}

static void print_report(const name_char *in_name, const name_char *out_name, Direction direction) {
    print_named(stdout, "Input  file : \"", in_name, "\"\n");
    print_named(stdout, "Output file : \"", out_name, "\"\n");
    printf(direction == DECRYPT ? "Decrypting ...\n" : "Encrypting ...\n");
}

static void open_input(const name_char *name) {
    in_fd = file_open_input(name);
    if (in_fd == -1) {
        note_cause(INPUT_FILE);
        fail_exit("Read error in the file.\n", 3);
    }
}

int run(int argc, name_char **argv) {
    name_char out_name[NAME_BUF_SIZE];
    memset(out_name, 0, sizeof out_name);
    decide_wait_at_end(argc >= 3);
    if (argc <= 1) {
        print_usage();
        if (waits_at_end()) // a double click
            printf("Drop a file onto Xaltep.exe to encrypt or decrypt it, or run it from a\n"
                   "Command Prompt.\n");
        wait_at_end(1);
        return 1;
    }
    if (argc == 2 && answered_option(argv[1])) {
        wait_at_end(0);
        return 0;
    }
    keep_process_private();
    Direction direction = ENCRYPT;
    bool name_fits = form_output_name(argv[1], out_name, NAME_BUF_SIZE, &direction);
    name_files(argv[1], out_name);
    int key_len;
    if (argc == 2) {
        // A person at a terminal learns of a file that cannot be read before
        // typing a key, and types a key to encrypt with twice.
        bool typed = key_is_typed();
        if (typed)
            open_input(argv[1]);
        key_len = prompt_hidden_key(typed && direction == ENCRYPT);
    } else {
        key_len = take_key_argument(key_argument_bytes(argv[2]));
        hide_key_argument(argv);
    }
    if (key_len < 1)
        fail_exit("Key error.\n", 2);
    prepare_working_key(key_len);

    if (in_fd == -1)
        open_input(argv[1]);
    if (!name_fits) {
        note_cause(INPUT_FILE, "the output's name is too long");
        fail_exit("Error writing the file.\n", 3);
    }
    interrupts_take_over(clean_up);
    if (!output_open(out_name, in_fd))
        fail_exit("Error writing the file.\n", 3);

    print_report(argv[1], out_name, direction);
    StreamEnd streamed = stream_file(direction);
    if (streamed == READ_FAILED)
        fail_exit("Read error in the file.\n", 3);
    if (streamed == WRITE_FAILED)
        fail_exit("Error writing the file.\n", 3);
    stop_if_interrupted();
    if (!output_complete())
        fail_exit("Error writing the file.\n", 3);
    fail_exit("", 0);
}
