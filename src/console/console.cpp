/*
 * Reads the console's attribute word, remembers its background, and recolours only the foreground
 * over it.
 */
#include "console.h"

#include "console_platform.h"

int remembered_background = 0;
int key_fd = 0;
static bool attributes_known = false;

int foreground_attributes(int colour, int background) {
    return (colour + 16 * background) & 0xFFFF;
}

int console_get_attributes() {
    int attributes = 0;
    attributes_known = console_query_attributes(&attributes);
    if (!attributes_known)
        attributes = 0;
    remembered_background = attributes >> 4;
    return attributes;
}

void console_set_foreground(int colour) {
    // Until console_get_attributes has read a console's attributes, no colour is written.
    if (attributes_known)
        console_apply_attributes(foreground_attributes(colour, remembered_background));
}
