// Bech32 (BIP 173, with its original checksum constant, 1), the text of
// age's public and secret keys: a human-readable part, the separator 1, data
// in 5-bit groups and a 6-character checksum. No length limit applies: age's
// keys are longer than the 90 characters BIP 173 allows.
#pragma once

// Writes hrp, the separator, count values (each below 32) and the checksum
// into text, in lower case or all in upper case; returns the length,
// strlen(hrp) + 1 + count + 6. No terminating zero. hrp is taken in either
// case: the checksum is computed over its lower case.
int bech32_encode(const char *hrp, const unsigned char *values, int count, bool upper, char *text);
// Decodes length characters: the human-readable part is the text's first
// *hrp_length characters, as written; the data's values go into values (at
// most size of them). Returns their count, or -1: both cases mixed, a
// character outside 33 to 126, no separator, an empty human-readable part, a
// data character outside the set, fewer than 6 checksum characters, a wrong
// checksum, or more values than size.
int bech32_decode(const char *text, int length, int *hrp_length, unsigned char *values, int size);

// Bytes to 5-bit groups, the last group padded with zero bits: returns the
// number of groups, (8 * count + 4) / 5.
int bech32_from_bytes(const unsigned char *bytes, int count, unsigned char *values);
// 5-bit groups to bytes: returns the count, or -1 when the groups leave
// more than 4 bits over, or bits over that are not zero.
int bech32_to_bytes(const unsigned char *values, int count, unsigned char *bytes);
