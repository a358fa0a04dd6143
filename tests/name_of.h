// File names for the unit tests, in the platform's name characters.
#pragma once

#include <string>

#include "system/platform.h"

typedef std::basic_string<name_char> Name;

// The test names are written as bytes; each byte is one character of a name.
inline Name name_of(const std::string &bytes) {
    Name name;
    for (unsigned char c : bytes)
        name += static_cast<name_char>(c);
    return name;
}
