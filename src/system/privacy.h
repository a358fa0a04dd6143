// Keeps the key from other eyes on the same machine while the program runs,
// and gives the key argument's bytes.
#pragma once

#include "platform.h"

// Before any key is read: no core file, and no other process of the user
// reads the process's memory (on Windows the system decides; nothing here).
void keep_process_private();
// The key argument as bytes: on Windows in the ANSI code page, as keys given
// on the command line have always been read, converted into data_buf, or null
// when the page cannot hold it exactly (refused_code_page tells which);
// elsewhere as given.
const char *key_argument_bytes(const name_char *argument);
// Once the key argument, argv[key_index], has been copied: overwrites it
// wherever the process keeps its command line, so that the process list no
// longer shows it.
void hide_key_argument(name_char **argv, int key_index);
