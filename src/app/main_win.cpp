// The Windows entry takes the command line in its wide form (linked with
// -municode), so that every file name reaches the program as typed, never
// mapped to a look-alike in the ANSI code page.
#include "run.h"

// The MinGW start-up expands wildcards in the arguments unless told not to:
// "*" and "?" in a file name are ordinary characters to this program.
extern "C" {
int _dowildcard = 0;
}

int wmain(int argc, wchar_t **argv) {
    return run(argc, argv);
}
