// The input transformed into the output, block by block.
#pragma once

#include "../output/output_name.h"

enum StreamEnd { STREAMED, READ_FAILED, WRITE_FAILED };

// Reads the whole input, in_fd, and writes it transformed to the output; the
// cause of a failure is noted.
StreamEnd stream_file(Direction direction);
