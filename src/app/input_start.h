// The first bytes of an input named as a strong file (".age"), looked at for
// the naming rule: only a file that begins as an age file is decrypted as
// one. A FIFO's or a device's bytes are read once only, so what was read of
// the run's open input to look at it is kept and read again first.
#pragma once

#include "../system/platform.h"

// The run opened in_fd as name: nothing of it has been looked at yet.
void input_opened(const name_char *name);
// Whether name ends in ".age" after another character and its file begins as
// an age file does. The open input is looked at through in_fd; any other
// plain file through an open of its own; a FIFO or a device not yet open is
// taken for what its name says.
bool named_and_begins_as_age(const name_char *name);
// Whether what named_and_begins_as_age says of name is a guess: a FIFO or a
// device named ".age" that is not yet open and looked at.
bool beginning_unknown(const name_char *name);
// Reads from in_fd as file_read does, the bytes kept from looking at it first.
int input_file_read(unsigned char *bytes, int count);
