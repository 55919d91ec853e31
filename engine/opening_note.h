#pragma once

#include <optional>
#include <string>

struct _QVImageInfo;

// What the commands say once of a file that opens but not wholly as stored: a standard image
// whose embedded profile the file's end cuts off, or that no sound conversion can be built from,
// is read without it; one whose primaries no sound conversion can be built from is read in its
// format's default primaries. None when nothing is amiss.
std::optional<std::string> openingNote(const _QVImageInfo& info);
