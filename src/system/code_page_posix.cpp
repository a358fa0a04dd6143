/*
 * Outside Windows keys are already bytes, so no code page converts, refuses or reads them.
 */
#include "code_page.h"

unsigned refused_code_page() {
    return 0;
}

void keys_as_utf8() {}

int key_in_code_page(unsigned char *, int length, int, bool) {
    return length;
}

int code_page_line_to_utf8(const unsigned char *, int, unsigned char *, int, unsigned *page) {
    *page = 0;
    return -1;
}
