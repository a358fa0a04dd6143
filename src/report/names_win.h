// The text the Windows console is handed for a line that names a file.
#pragma once

// Converts the UTF-8 text line into the wide characters written to the
// console, in wide (capacity characters, at least twice line's bytes): each
// line end as CR LF. The count of wide characters, or -1 when the text cannot
// be converted.
int wide_console_text(const char *line, wchar_t *wide, int capacity);
