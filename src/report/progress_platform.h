// What each platform provides for the progress line.
#pragma once

#include <cstdint>

#include "screen.h"

// Milliseconds from some fixed moment, never going back.
int64_t clock_ms();
