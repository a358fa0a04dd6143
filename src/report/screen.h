// Whether a person watches standard output.
#pragma once

// Whether standard output is a terminal (on Windows, the console).
bool output_is_terminal();
