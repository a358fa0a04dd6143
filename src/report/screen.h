// Whether a person watches standard output, and where the lines that talk to
// a person typing the key go.
#pragma once

#include <cstdio>

// Whether standard output is a terminal (on Windows, the console).
bool output_is_terminal();

// Where the prompts, the questions and what is said of the typed key go:
// standard output when it is the terminal; otherwise the terminal itself, so
// that a redirected output holds only the report and a person never types
// blind; where the messages go when there is no terminal to write to.
FILE *to_person();

// Where the report and the messages go: standard output, or standard error
// once the transformed bytes go to standard output.
FILE *messages();
void messages_to_standard_error();
