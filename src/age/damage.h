// What the causes of a file error say, in one place.
#pragma once

constexpr const char NOT_AGE[] = "the file is damaged or is not an age file";
constexpr const char CUT_SHORT[] = "the file is damaged: it was cut short";
constexpr const char OTHER_VERSION[] =
    "the file is of another version of the age format, which this program cannot read";
constexpr const char CR_LF[] =
    "the file is damaged: its lines end in CR LF, as a text copied between systems may";
