#pragma once

#include <cstdint>
#include <span>
#include <vector>

// A PNG's colour as its gAMA and cHRM chunks give it.
namespace image_source_formats {

inline constexpr uint64_t kPngSignatureBytes = 8;
inline constexpr uint64_t kPngChunkFrameBytes = 12;  // length, type and CRC around a chunk's data

// The ICC profile the gAMA and cHRM chunks ahead of the palette and image data of `file` (a
// whole PNG) make for RGB samples, or for grey ones with `grey`; a chunk of the wrong size or
// whose CRC does not match is left out, as libpng leaves out damaged ancillary chunks, and the
// first of each kind counts. A gamma of 0 or one whose decoding exponent lies beyond 0.1 to 10
// is ignored, and sRGB's curve stands in; a cHRM that makes no sound profile is ignored, sRGB's
// primaries and white standing in, which `primaries_unusable` then says; a grey picture takes
// only the gamma. Empty where the picture stays as the reader takes an untagged PNG: without a
// usable chunk, with an sRGB or iCCP chunk (which wins over them, its profile read or not), or
// with a gamma of 1/2.2 and sRGB's primaries or none, which the PNG specification has sRGB
// pictures carry for readers that know no sRGB chunk.
std::vector<uint8_t> png_colour_profile(std::span<const uint8_t> file, bool grey,
                                        bool& primaries_unusable);

}  // namespace image_source_formats
