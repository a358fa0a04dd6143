// New secrets from the system's random source. There is no fallback: a
// source that fails fails the file.
#pragma once

#include <cstddef>

// Fills count bytes; false, with the cause noted, when the source fails.
bool random_bytes(unsigned char *bytes, size_t count);
