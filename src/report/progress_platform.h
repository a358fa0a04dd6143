// What each platform provides for the progress line.
#pragma once

#include <cstdint>

// Whether standard output is a terminal (on Windows, the console).
bool output_is_terminal();
// Milliseconds from some fixed moment, never going back.
int64_t clock_ms();
