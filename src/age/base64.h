// Base64 with the standard alphabet, as the format writes it: the header
// without padding, the armor with it. Only the canonical form is read.
#pragma once

// Writes count bytes as base64 without padding into text; returns its
// length, (4 * count + 2) / 3. No terminating zero.
int base64_encode(const unsigned char *bytes, int count, char *text);
// The length of the bytes length characters decode to; -1 when no
// base64 text without padding has that length.
int base64_decoded_length(int length);
// Decodes length characters into bytes; returns the count, or -1 when the
// text is not canonical base64: a character outside the alphabet, a length
// that cannot be, unused low bits not zero, or padding where padded is false
// (where it is true, the length must be a multiple of four, "=" only at its
// end).
int base64_decode(const char *text, int length, bool padded, unsigned char *bytes);
