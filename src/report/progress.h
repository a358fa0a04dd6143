// The progress line under the report, for a person watching a long run: only
// when standard output is a terminal (on Windows, the console), from the
// run's second second on, a few times a second. It is erased when the run
// ends, so the screen ends as it would without it.
#pragma once

#include <cstdint>

// The stream begins; length is the input's, 0 when it is not known.
void progress_start(int64_t length);
// A block of count bytes is done: one clock read, and the line redrawn when due.
void progress_update(int count);
// Erases the line, if one shows. Async-signal-safe, for the interrupt handler.
void progress_erase();
