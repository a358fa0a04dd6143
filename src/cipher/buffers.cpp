/*
 * Defines the shared key, key-line and data buffers the cipher uses.
 */
#include "cipher.h"

unsigned char key_buf[KEY_BUF_SIZE];
unsigned char key_line[KEY_LINE_MAX + 1];
unsigned char data_buf[CHUNK_SIZE];
