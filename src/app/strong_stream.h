// The strong format's stream: the input sealed into the output, or opened
// out of it chunk by chunk, through the same output calls as the .kmr
// stream. Each file derives its own keys from the passphrase.
#pragma once

#include "../output/output_name.h"
#include "stream.h"

// Keeps the passphrase, length bytes (at most KEY_LINE_MAX), as given;
// wiped with the secrets.
void keep_passphrase(const unsigned char *pass, int length);

// Reads the whole input, in_fd, and writes it sealed, or opened, to the
// output; the cause of a failure is noted. When decrypting, only chunks that
// verify are written, and a passphrase that does not open the file is
// KEY_REFUSED; a person who typed it is told and asked again, three tries in
// all, and the passphrase that opens the file is kept for the next ones.
StreamEnd strong_stream_file(Direction direction, bool person);
