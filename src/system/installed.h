// What the Windows installer set up for the user, which the program names
// when it says how to start it.
#pragma once

// Whether the installer's right-click entry for files and its Send To
// shortcut are there: both values it writes under HKCU\Software\Xaltep
// (RightClick and SendTo) are 1. Never on POSIX, which has no installer.
bool menus_installed();
