// A wrong key noticed where the output's name tells how the decrypted file
// must begin.
#pragma once

#include <cstdint>

#include "../system/platform.h"

// Whether the decrypted file named out_name, whose first bytes are
// bytes[0..count) and whose length is length (0 when not known), may be
// written. One that does not begin as its name says is said on standard
// error, and written all the same, for a script; a person who typed the key
// is asked first. False, with the cause noted, when the person says no.
bool may_write_decrypted(const name_char *out_name, bool person, const unsigned char *bytes,
                         int count, int64_t length);
