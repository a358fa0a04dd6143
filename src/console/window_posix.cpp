#include "window.h"

// A terminal outlives the program: nothing to wait for.
void decide_wait_at_end(bool) {}

bool waits_at_end() {
    return false;
}

void wait_at_end(int) {}
