// What the names after the options ask for, and the command lines that would
// do something other than what was meant.
#pragma once

#include "../output/output_name.h"
#include "../system/platform.h"
#include "plan.h"

// Two or more arguments that all name existing files or folders are all
// inputs; a wildcard or a selection dropped in Explorer gives such a list.
bool all_exist(int count, name_char **names);

// Why the names[0..count-1] after the options are refused, as a line for
// standard error after the program's name; null when they are not. *named is
// the name the line speaks of, or null. several: they are all inputs.
// Checked before the inputs are planned: nothing is opened for a command
// line refused here.
const char *refusal(int count, name_char **names, bool several, const name_char **named);
// The same for what the plans of the count inputs show: standard input that
// nothing decides, and outputs that would replace inputs or each other.
const char *plans_refusal(int count, const FilePlan *plans, const name_char **named);
