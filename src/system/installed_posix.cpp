#include "installed.h"

// Packages for Linux add no menus.
bool menus_installed() {
    return false;
}
