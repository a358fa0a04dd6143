// The conversion of key text into a code page's bytes, for the Windows key
// argument and the console's key line.
#pragma once

#include <windows.h>

// Converts length wide characters of text (-1: up to and with its zero) into
// the bytes of code page page, at most size; the count written, or -1 when the
// page cannot hold every character exactly (no default character, no best
// fit), which refused_code_page then tells, or the bytes do not fit.
int text_to_code_page(UINT page, const wchar_t *text, int length, char *bytes, int size);
// A new line is read: no refusal so far.
void forget_refusal();
// The page a key's text becomes: usual, or UTF-8 after keys_as_utf8.
UINT key_page(UINT usual);
