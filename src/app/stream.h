// The input transformed into the output, block by block.
#pragma once

#include "../output/output_name.h"

#include <cstdint>

// KEY_REFUSED: the key does not open a strong file, or cannot (the file was
// made for a public key). SYSTEM_FAILED: the system failed the strong
// format (its random source, the memory, the cryptographic library) on an
// input read well.
enum StreamEnd { STREAMED, READ_FAILED, WRITE_FAILED, NOT_WRITTEN, KEY_REFUSED, SYSTEM_FAILED };

// Judges a decrypted file by its first block, before anything of it is
// written: its bytes, and the file's length (0 when not known). False when
// the file is not to be written, with the cause noted.
typedef bool (*FirstBlockCheck)(const unsigned char *bytes, int count, int64_t length);

// Reads the whole input, in_fd, and writes it transformed to the output; the
// cause of a failure is noted. When check_needs is above 0, a decryption's
// first block passes check first, and holds check_needs bytes or the whole
// input, however few bytes the input's first reads bring.
StreamEnd stream_file(Direction direction, int check_needs, FirstBlockCheck check);
