#include "code_page.h"

unsigned refused_code_page() {
    return 0;
}

void keys_as_utf8() {}

int key_in_code_page(unsigned char *, int length, bool) {
    return length;
}
