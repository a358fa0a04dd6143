// The run's key: the key argument, a key file's first line (-k), or a line
// piped or typed at the prompt, read once. Each format takes it by its own
// rule: the .kmr key is the line by the key rules (cut at 2,400 bytes, a
// line that the end of input ends filled with zeros to 2,400), made into
// the working key; the strong format's passphrase is the line exactly, at
// most KEY_LINE_MAX bytes, and a key file's line read as text (key_text.h).
#pragma once

#include "../console/console.h"
#include "../system/platform.h"

// Where the key is: taken already (an argument, a key file), to be read at
// the prompt, or nowhere (the cause noted); or not needed, every file's keys
// being public keys.
enum KeyPlace { KEY_NONE, KEY_TAKEN, KEY_AT_PROMPT, KEY_NOT_NEEDED };

// Takes the key argument; strong: the run has strong files, whose
// passphrase is UTF-8 (on Windows the argument is otherwise ANSI bytes).
KeyPlace key_from_argument(const name_char *argument, bool strong);

// Where the key comes from when it is not an argument: a key file (-k),
// read here, or else the prompt, on the terminal itself when standard input
// carries the file (first_is_standard).
KeyPlace key_from_elsewhere(bool first_is_standard);

// Makes the key ready for the formats of use, reading it at the prompt
// first when that is its place (twice: asked again, to encrypt): the .kmr
// working key made, the passphrase kept for the strong stream, and what is
// left of the line wiped. False, with the cause noted, when it is no key
// for them.
bool key_ready(KeyUse use, bool twice);
