/*
 * Adds the user key, zero included, cyclically onto the digit pad.
 */
#include <cstring>

#include "cipher.h"

void prepare_working_key(int key_len) {
    memcpy(data_buf, DIGIT_PAD, WORKING_KEY_LEN);
    add_pass(WORKING_KEY_LEN, 0, key_len);
    memcpy(key_buf, data_buf, WORKING_KEY_LEN);
}
