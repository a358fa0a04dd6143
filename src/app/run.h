// The run: the one place that picks a message and an exit status.
#pragma once

#include "../system/platform.h"

// The program's main routine; returns only when it shows the usage (1), the
// help or the version (0).
int run(int argc, name_char **argv);
