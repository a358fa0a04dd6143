// The usage line, the help and the version.
#pragma once

#include "../system/platform.h"

// The banner and the usage line, where the messages go.
void print_usage();
// The usage and what the program does, on standard output.
void print_help();
// The version line, on standard output.
void print_version();
// --help, -h (and /? on Windows) or --version as the only argument, when no
// file has that name: answered, and true; false for any other argument.
bool answered_option(const name_char *argument);
