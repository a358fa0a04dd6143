#include <windows.h>

#include "names.h"

// The console shows names in the OEM code page. For a name the ANSI code page
// can hold, this gives the bytes CharToOemA gives for its ANSI form.
void name_for_report(const wchar_t *name, char *shown, int size) {
    if (WideCharToMultiByte(CP_OEMCP, 0, name, -1, shown, size, nullptr, nullptr) == 0)
        shown[0] = '\0';
}
