// How a file must begin, told by its name's extension: a decrypted file that
// does not begin so was most likely decrypted with a wrong key, which changes
// every byte it reaches.
#pragma once

#include "../system/platform.h"

// One entry of the table: an extension, the kind of file it names and the
// rule of that kind's first bytes.
struct Beginning;

// The entry for the output's name, by the extension of its own name in any
// ASCII letter case ("report.PDF"); null for a name the table does not judge:
// no extension, an extension not in the table, or a bare ".pdf".
const Beginning *expected_beginning(const name_char *out_name);

// The kind as a message names it, with its article: "a PDF file", "an MP3
// file", "a text file"; for "does not begin as %s does".
const char *beginning_kind(const Beginning *beginning);

// How many of a file's first bytes the entry's rule may look at: with fewer,
// and more to come, it may not yet tell. 0 for a null entry.
int beginning_needs(const Beginning *beginning);

// Whether bytes[0..count), the start of the decrypted file, begin as the
// entry's kind does; true for a null entry and whenever the bytes cannot tell:
// fewer than the rule needs, or a rule that looks further than count into a
// file that may go on. file_length is the file's whole length, 0 or less when
// it is not known (a pipe); count need not go beyond 4096 bytes.
bool begins_as(const Beginning *beginning, const unsigned char *bytes, int count,
               long long file_length);
