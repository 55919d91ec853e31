#pragma once

#include <cstdint>
#include <span>

#include "platform/imageio/image_source.h"

// A HEIF grid image is a frame its tiles fill, each a coded image of its own: the grid item's
// data give the rows, the columns and the frame's size; the tiles are the items its 'dimg'
// reference names, each with its own size in an 'ispe' property. libheif pastes the tiles it
// decodes into a frame it does not clear, so a grid whose tiles do not reach the frame's edges,
// or whose coded pictures do not fill the cells their 'ispe' gives them, would show memory for
// what the file does not hold.
namespace image_source_formats {

// kFrameBeyondItsData when the file's primary image is a grid whose tiles, one size as the first
// one declares, do not cover its frame, whose tiles declare sizes of their own, or one of whose
// tiles' parameter sets declare a picture smaller than its cell; kFrameSmallerThanItsPicture
// when one declares a larger picture. kNone for other images, for files whose boxes do not tell
// (libheif refuses those itself) and for tiles whose parameter sets do not.
ImageSourceDefect heif_grid_defect(std::span<const uint8_t> bytes);

}  // namespace image_source_formats
