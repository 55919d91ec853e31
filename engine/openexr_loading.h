#pragma once

#include <array>

#include "rawdecoder/record/image_info.h"

// OpenEXR files read over the library's RGBA interface: the primaries and capture metadata of
// the header, and the pixels.

// Red x, y; green x, y; blue x, y; white x, y.
using ExrChromaticities = std::array<float, 8>;
// Red X, Y, Z; green X, Y, Z; blue X, Y, Z; white X, Y, Z.
using ExrColorants = std::array<float, 12>;

// Rec. 709 primaries with a D65 white.
inline constexpr ExrChromaticities kRec709Chromaticities = {0.64f, 0.33f, 0.30f, 0.60f,
                                                            0.15f, 0.06f, 0.3127f, 0.3290f};

// The colorants of `chromaticities`: the primaries' XYZ at white luminance 1 (all zero for a
// degenerate set), and the white.
ExrColorants exrColorants(const ExrChromaticities& chromaticities);

// Takes the file's chromaticities (the adopted neutral replacing the white) into
// `chromaticities`, which the caller sets to the defaults, and their colorants into
// `colorants`; the size of the data window and the capture attributes go into the record.
// The colorants are those of the defaults first, so a header that cannot be read leaves
// usable colorants.
void read_exr_primaries(const char* path, _QVImageInfo* info, ExrChromaticities& chromaticities,
                        ExrColorants& colorants);

// Reads the whole data window into img_pix, scaled like every floating-point source. False
// when the file cannot be read, or its data window is not the record's size or is larger than
// img_pix holds: the engine's buffer is never replaced. Data OpenEXR reads no pixels from are
// recorded as the refusal of a damaged OpenEXR file.
bool load_exr_rgba_image(const char* path, _QVImageInfo* info);
