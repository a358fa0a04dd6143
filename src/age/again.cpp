// A file opened once is read again with the keys it was opened with: scrypt's
// second of work is not paid twice.
#include <cstring>

#include "../report/cause.h"
#include "input.h"
#include "state.h"

// After the MAC line's three dashes: a space, 43 characters, the line end.
constexpr int MAC_LINE_REST = 1 + 43 + 1;

AgeResult age_open_again(AgeSource source) {
    input_start(source);
    const int length = header.mac_length + MAC_LINE_REST;
    unsigned char again[HEADER_SIZE + PAYLOAD_NONCE_SIZE];
    int got = input_read(again, length + PAYLOAD_NONCE_SIZE);
    if (got < 0)
        return input_failure();
    if (got != length + PAYLOAD_NONCE_SIZE || memcmp(again, header.bytes, length) != 0 ||
        memcmp(again + length, header.bytes + HEADER_SIZE, PAYLOAD_NONCE_SIZE) != 0) {
        note_cause(INPUT_FILE, "the file changed while it was read");
        return AGE_FILE_ERROR;
    }
    payload_restart();
    return AGE_OK;
}
