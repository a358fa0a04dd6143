#include <windows.h>

#include "installed.h"

// A DWORD value under the installer's key of the user, HKCU\Software\Xaltep.
// Uninstalling removes the values with the menus they stand for.
static bool value_is_one(const wchar_t *name) {
    DWORD value = 0;
    DWORD size = sizeof value;
    return RegGetValueW(HKEY_CURRENT_USER, L"Software\\Xaltep", name, RRF_RT_REG_DWORD, nullptr,
                        &value, &size) == ERROR_SUCCESS &&
           value == 1;
}

bool menus_installed() {
    return value_is_one(L"RightClick") && value_is_one(L"SendTo");
}
