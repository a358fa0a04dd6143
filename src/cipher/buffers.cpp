#include "cipher.h"

unsigned char key_buf[KEY_BUF_SIZE];
unsigned char data_buf[CHUNK_SIZE];
