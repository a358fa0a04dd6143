// What the causes of a file error say, in one place.
#pragma once

constexpr const char NOT_AGE[] = "the file is damaged or is not an age file";
