// The output's writes, for both platforms' modules.
#pragma once

// Writes count bytes in full to fd; false, with the output's cause noted,
// when a write fails or moves nothing.
bool write_all(int fd, const unsigned char *bytes, int count);
