// The public keys of the command line: the recipients of -r and -R, and the
// identities (secret keys) of -i or of the default identity file, each read
// whole before any input is touched.
#pragma once

#include "../age/age.h"
#include "../system/platform.h"

// Reads the recipients of every -r and -R, in their order: false, with the
// cause noted on the argument or on the file and its line, for one that does
// not parse, a file that cannot be read, or more than AGE_MAX_RECIPIENTS.
bool read_recipients();
const AgeRecipient *recipients(int *count);

// Adds the identities of file (an identity file; "-" standard input): false,
// with the cause noted on the file and its line (never the secret), for one
// that does not parse or a file that cannot be read or holds none.
bool read_identities(const name_char *file);
// Reads the identities of every -i in order, as read_identities.
bool read_given_identities();
const AgeIdentity *identities(int *count);
// Wipes the identities read.
void forget_identities();
