#include <cstdio>

#include "names.h"

// POSIX has no OEM code page: names are bytes, reported as given.
void name_for_report(const char *name, char *shown, int size) {
    snprintf(shown, static_cast<size_t>(size), "%s", name);
}
