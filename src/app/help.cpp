/*
 * Prints the usage line, the full help, the version and a first-run hint. The usage goes to
 * messages(); the help body, the version and the hint go to standard output. print_help starts
 * with print_usage, so where the two streams differ, the usage line and the help body can land in
 * different places.
 */
#include "help.h"

#include <cstdio>

#include "../report/screen.h"
#include "../system/installed.h"
#include "../system/key_place.h"
#include "options.h"

// XALTEP_VERSION is the project's version, given by CMake to this file alone.

void print_usage() {
    // XALTEP_VERSION is joined to the adjacent literals at compile time, so it must expand to a
    // string literal.
    fprintf(messages(), "Xaltep v" XALTEP_VERSION
                        " - Encrypts and decrypts a binary file with the Vigenere cipher.\n");
    // PROGRAM_NAME fills the one %s, so the usage line names the program as that constant spells
    // it.
    fprintf(messages(),
            "Usage: %s [-edfnqs] [-k file] [-o output] [filename.ext[.kmr]] [\"key\"]\n",
            PROGRAM_NAME);
}

void print_help() {
    print_usage();
    // This whole text is a printf format. Its two %s take DEFAULT_IDENTITY_SHOWN and then
    // MORE_HELP, in that order. Every literal percent sign is doubled, as in %%PDF-1.4. Adding a
    // single % or another %s here would shift the arguments out of place.
    printf("\n"
           "The key is the second argument, quoted if it holds spaces, or else the first\n"
           "line of standard input: typed at the prompt, where it does not show, and\n"
           "asked for twice to encrypt, or piped in. Two or more existing files are all\n"
           "transformed, with one key from standard input.\n"
           "A name ending in .kmr or .age (in any case) is decrypted into the name\n"
           "without it, .age as an age file; any other name is encrypted into the\n"
           "name with .kmr added (.age with -s). An existing output is replaced: when\n"
           "the key is typed, only after a question.\n"
           "Options, before the names (-- ends them):\n"
           "  -k, --key-file=FILE  the key is FILE's first line; nothing is asked\n"
           "  -e, --encrypt        encrypt, whatever the name says\n"
           "  -d, --decrypt        decrypt, whatever the name says\n"
           "  -o, --output=NAME    the output's name, for one input; - standard output\n"
           "  -n, --no-clobber     never replace an existing output\n"
           "  -f, --force          replace an existing output without a question\n"
           "  -q, --quiet          no report lines and no Done.\n"
           "  -s, --strong         the strong format: age's, with the key as passphrase\n"
           "  -r, --recipient=KEY  the strong format for a public key (age1...); no key\n"
           "  -R, --recipients-file=FILE  for FILE's public keys, one a line\n"
           "  -i, --identity=FILE  decrypt with FILE's secret keys; without -i with\n"
           "                       %s, if it exists\n"
           "  -a, --armor          the strong format written as text (age -a)\n"
           "      --keygen         make a key there (or in -o's file), print its age1...\n"
           "      --public=FILE    print the public keys of FILE's secret keys\n"
           "  -h, --help; -V, --version\n"
           "The input - is standard input (with -e, -d, or an age stream), written to\n"
           "standard output unless -o names another output; its key is never read\n"
           "from standard input.\n"
           "Exit status: 0 done, 1 usage shown, 2 key error, 3 file error.\n"
           "%s\n"
           "Weak cipher: anyone who has the encrypted file and can guess its first few\n"
           "bytes (every PDF begins with %%PDF-1.4) can compute the key from them, so\n"
           "never use as the key a password you use anywhere else.\n"
           "For anything that matters use -s: the strong format keeps a file secret.\n",
           DEFAULT_IDENTITY_SHOWN, MORE_HELP);
}

void print_version() {
    // One line: the program's name, a space, then the version, on standard output.
    printf("%s %s\n", PROGRAM_NAME, XALTEP_VERSION);
}

void print_start_hint() {
    // The hint follows menus_installed(). When the menu entries exist, it points to the
    // right-click entry and to Send to for several files. Otherwise it suggests dropping a file
    // onto the executable or running it from a Command Prompt.
    if (menus_installed())
        printf("Right-click a file and choose \"Encrypt or decrypt with Xaltep\" (on Windows\n"
               "11, first \"Show more options\"), or \"Send to\", \"Xaltep\" for several files;\n"
               "or type Xaltep and a file's name in a Command Prompt.\n");
    else
        printf("Drop a file onto Xaltep.exe to encrypt or decrypt it, or run it from a\n"
               "Command Prompt.\n");
}
