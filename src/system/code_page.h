// A key given or typed as text becomes the bytes of a code page (Windows):
// exactly, or not at all. A letter the page lacks would otherwise become '?'
// or a look-alike, and two different keys the same bytes. Elsewhere keys are
// bytes already, and no code page refuses one. The strong format's passphrase
// is UTF-8 everywhere, as the age program reads it.
#pragma once

// The code page that refused the last key line or key argument; 0 when none
// did.
unsigned refused_code_page();

// From now on a key typed at the console or given as the argument becomes
// its UTF-8 bytes, not a code page's: the run has files of the strong format.
void keys_as_utf8();
// A key line read as UTF-8 (length bytes at key, in place, at most capacity)
// as the code page's bytes that it would have been, for the .kmr files of a
// run that has both formats: typed, the console's page, else the ANSI page
// of the key argument. The new length, whole (the key rules cut it after),
// or -1 when the page cannot hold it (refused_code_page tells which).
// Elsewhere the bytes as they are.
int key_in_code_page(unsigned char *key, int length, int capacity, bool typed);

// A key file's line that is not UTF-8, length bytes, read in the code page
// that cmd's echo writes in (Windows: the console's, or the OEM page without
// a console), as UTF-8 into out: its length, -1 when it is not text in that
// page, -2 when it outgrows capacity; *page names the page. Elsewhere there
// is no such page: -1, and *page 0.
int code_page_line_to_utf8(const unsigned char *line, int length, unsigned char *out, int capacity,
                           unsigned *page);
