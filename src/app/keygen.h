// Keys made and shown: --keygen and --public.
#pragma once

// Makes a new identity and writes it as age-keygen does, into -o's file, to
// standard output (-o -) or into the default identity file, which is never
// replaced; its recipient goes to standard output when the identity does
// not. The run's status: 0, or 3 with the cause said.
int make_key();

// Prints the recipient of each identity in the file --public names, a line
// each, as age-keygen -y does. 0, or 1 with the cause said for a file that
// cannot be read or holds a malformed identity.
int show_public_keys();
