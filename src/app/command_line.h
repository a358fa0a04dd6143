// What the names after the options ask for, and the command lines that would
// do something other than what was meant.
#pragma once

#include "../output/output_name.h"
#include "../system/platform.h"

// Two or more arguments that all name existing files or folders are all
// inputs; a wildcard or a selection dropped in Explorer gives such a list.
bool all_exist(int count, name_char **names);

// The output name of in_name, its direction and its format: by the name's
// rule, or as -e, -d, -o and -s ask. *strong: the strong format (age), asked
// with -s to encrypt or for a stream the options name, or found in a file
// named ".age" that begins as one. False when the name does not fit or
// cannot be formed.
bool output_name_of(const name_char *in_name, name_char *out_name, Direction *direction,
                    bool *strong);

// Why the names[0..count-1] after the options are refused, as a line for
// standard error after the program's name; null when they are not. *named is
// the name the line speaks of, or null. several: they are all inputs.
const char *refusal(int count, name_char **names, bool several, const name_char **named);
