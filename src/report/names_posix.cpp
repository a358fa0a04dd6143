#include <cstdio>

#include "names.h"

// POSIX has no OEM code page: names are bytes, reported as given.
void name_for_report(const char *name, char *shown, int size) {
    snprintf(shown, static_cast<size_t>(size), "%s", name);
}

// Names and text are bytes, printed as given in one call: in one write where
// the stream is unbuffered.
void print_named(FILE *stream, const char *before, const char *name, const char *after) {
    fprintf(stream, "%s%s%s", before, shown_name(name), after);
}
