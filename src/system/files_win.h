// What the Windows output shares with the files' module: a file's ID from
// what the system says of an open handle.
#pragma once

#include <windows.h>

#include "files.h"

// The volume serial number and the 64-bit file index of info.
FileId file_id_of(const BY_HANDLE_FILE_INFORMATION &info);
