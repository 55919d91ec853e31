#pragma once

#include <cstdint>
#include <span>

// A HEIF grid image is a frame its tiles fill, each a coded image of its own: the grid item's
// data give the rows, the columns and the frame's size; the tiles are the items its 'dimg'
// reference names, each with its own size in an 'ispe' property. libheif pastes the tiles it
// decodes into a frame it does not clear, so a grid whose tiles do not reach the frame's edges
// would show memory for what the file does not hold.
namespace image_source_formats {

// True when the file's primary image is a grid whose tiles, one size as the first one declares,
// do not cover its frame, or whose tiles declare sizes of their own. False for other images and
// for files whose boxes do not tell (libheif refuses those itself).
bool heif_grid_leaves_gaps(std::span<const uint8_t> bytes);

}  // namespace image_source_formats
