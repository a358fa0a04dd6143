// The file's bytes as the format reads them: as they come, or decoded from
// the armor (age -a) when the file begins with one.
#pragma once

#include "age.h"

constexpr int INPUT_END = -1;
constexpr int INPUT_FAILED = -2;

// A new file, read from source.
void input_start(AgeSource source);
// The next byte, or INPUT_END, or INPUT_FAILED with the cause noted.
int input_byte();
// Reads count bytes, fewer only at the end: the count, or -1 on a failure
// with the cause noted.
int input_read(unsigned char *bytes, int count);
// After a failure: AGE_FILE_ERROR for a broken armor, AGE_FAILED for a read.
AgeResult input_failure();
