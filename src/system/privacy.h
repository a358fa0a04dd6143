// Keeps the key from other eyes on the same machine while the program runs.
#pragma once

#include "files.h"

// Before any key is read: no core file, and no other process of the user
// reads the process's memory (on Windows the system decides; nothing here).
void keep_process_private();
// Once the key argument, argv[2], has been copied: overwrites it wherever the
// process keeps its command line, so that the process list no longer shows it.
void hide_key_argument(name_char **argv);
