#pragma once

#include <cstdint>

#include "platform/imageio/jpeg2000_codestream.h"

// OpenJPEG holds the reference grid's coordinates as signed 32-bit numbers: it decodes no tile
// ending past the largest, nor one a resolution of whose precinct grid, rounded up to whole
// precincts, does.
namespace image_source_formats {

inline constexpr uint64_t kJpeg2000LargestDecodedCoordinate = INT32_MAX;

// Whether a precinct grid of a tile of the codestream, in the coding the tile uses (its own
// tile-part headers' over the main header's), ends past the largest coordinate OpenJPEG decodes,
// though its image area may not.
bool jpeg2000_precincts_past_decoder(const Jpeg2000Layout& layout);

}  // namespace image_source_formats
