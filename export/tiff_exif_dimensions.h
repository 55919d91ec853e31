#pragma once

#include <filesystem>

// The metadata toolkit writes a TIFF's EXIF PixelXDimension and PixelYDimension as SHORT when
// they fit 16 bits; libtiff-based readers take them only as LONG and warn on every open. This
// rewrites such entries of the file's EXIF directory in place as LONG with the same values.
// True when the file is a TIFF whose EXIF directory (if any) was read and, where needed,
// rewritten; false when it cannot be read or written as one.
bool widenExifPixelDimensions(const std::filesystem::path& tiff);
