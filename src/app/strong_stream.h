// The strong format's stream: the input sealed into the output, or opened
// out of it chunk by chunk, through the same output calls as the .kmr
// stream. Each file derives its own keys from the passphrase.
#pragma once

#include "../output/output_name.h"
#include "plan.h"
#include "stream.h"

// Keeps the passphrase, length bytes (at most KEY_LINE_MAX), as given;
// wiped with the secrets.
void keep_passphrase(const unsigned char *pass, int length);

// Reads the whole input, in_fd, and writes it sealed (armored with -a), or
// opened, to the output, with the keys the plan says it needs: the
// passphrase, the recipients, or the identities; the cause of a failure is
// noted. When decrypting, only chunks that verify are written, and keys that
// do not open the file are KEY_REFUSED; a person who typed the passphrase is
// told and asked again, three tries in all, and the passphrase that opens
// the file is kept for the next ones.
StreamEnd strong_stream_file(Direction direction, KeyKind keys, bool person);
