// A wrong key noticed where the output's name tells how the decrypted file
// must begin.
#pragma once

#include <cstdint>

#include "../beginnings/beginnings.h"
#include "../system/platform.h"

// What the decrypted file is judged by: its name's kind. The name is the
// output's, or for standard output (out_name null) the one the input's name
// gives it, "doc.pdf" for "doc.pdf.kmr". Null when the name tells nothing.
const Beginning *judge_of(const name_char *in_name, const name_char *out_name);

// Whether the decrypted file, judged by judge, whose first bytes are
// bytes[0..count) and whose length is length (0 when not known), may be
// written to the output out_name. One that does not begin as its name says is
// said on standard error, and written all the same, for a script; a person
// who typed the key is asked first. False, with the cause noted, when the
// person says no.
bool may_write_decrypted(const Beginning *judge, const name_char *out_name, bool person,
                         const unsigned char *bytes, int count, int64_t length);
