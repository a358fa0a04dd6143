// The usage line, the help and the version.
#pragma once

#include "../system/platform.h"

// The banner and the usage line, where the messages go.
void print_usage();
// The usage and what the program does, on standard output.
void print_help();
// The version line, on standard output.
void print_version();
// For a run with no file in a window of its own (a double click, the Start
// menu): how to start the program with a file, by the menus the installer
// added where they are there, else by dropping a file onto it.
void print_start_hint();
