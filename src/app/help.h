// The usage line, the help and the version.
#pragma once

#include "../system/platform.h"

// The banner and the usage line, where the messages go.
void print_usage();
// The usage and what the program does, on standard output.
void print_help();
// The version line, on standard output.
void print_version();
