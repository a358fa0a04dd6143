// Where a person's secret key lives, and the file it is written to.
#pragma once

#include "platform.h"

// The default identity file: $XDG_CONFIG_HOME/xaltep/identity.txt (else
// ~/.config/xaltep/identity.txt), on Windows %APPDATA%\Xaltep\identity.txt.
// False when the environment names no such folder or the path does not fit
// size units.
bool default_identity_path(name_char *path, int size);
// The default identity file as the help and the causes show it.
extern const char DEFAULT_IDENTITY_SHOWN[];

// Makes the folders of path's file that do not exist yet, for its owner
// alone where the system has modes; false, the system's error left for the
// cause, when one cannot be made.
bool make_folders_of(const name_char *path);

// Creates name as a new file that only its owner may read or write: -1, the
// system's error left for the cause, when it exists or cannot be made.
int file_create_private(const name_char *name);

// Removes a file this run created, whose writing failed.
void file_remove_created(const name_char *name);
