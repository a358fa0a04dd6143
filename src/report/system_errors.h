// The system's own error codes and its words for them, so that a cause reads
// as the platform's own tools say it.
#pragma once

// The code the last failing runtime call left: errno on POSIX. On Windows
// the system's code, which the runtime keeps beside errno (_doserrno); for a
// failure the runtime met itself, without the system, errno's value marked
// as the program's own code.
unsigned long runtime_error();
// The system's description of code as one line of UTF-8, without its end,
// in text (size bytes): strerror on POSIX; on Windows FormatMessageW's, in
// the system's language.
void describe_error(unsigned long code, char *text, int size);
