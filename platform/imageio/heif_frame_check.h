#pragma once

#include <cstdint>
#include <span>

#include "platform/imageio/heif_coded_size.h"
#include "platform/imageio/image_source.h"

// What a HEIF file's boxes and its primary image's parameter sets tell of its frame, before
// libheif decodes it. A coded image's 'ispe' declares the size of the picture its decoder makes,
// which the parameter sets of its decoder configuration and coded data declare too. A grid image
// is a frame its tiles fill, each a coded image of its own: the grid item's data give the rows,
// the columns and the frame's size; the tiles are the items its 'dimg' reference names. libheif
// places each tile by its 'ispe' and pastes the picture it decodes into a frame it does not
// clear, so a grid whose tiles do not reach the frame's edges, or whose coded pictures do not
// fill their cells, would show memory for what the file does not hold.
namespace image_source_formats {

// kFrameBeyondItsData when the primary image's parameter sets declare a picture smaller than its
// 'ispe' in either direction, or it is a grid whose data give a smaller frame than its 'ispe',
// whose tiles, one size as the first one declares, do not cover its frame, whose tiles declare
// sizes of their own, or one of whose tiles' parameter sets declare a picture smaller than its
// cell; kFrameSmallerThanItsPicture when they declare a larger one. kNone for other images, for
// files whose boxes do not tell (libheif refuses those itself) and for pictures whose parameter
// sets do not.
ImageSourceDefect heif_frame_defect(std::span<const uint8_t> bytes);

// A picture that falls short of its declared frame either way cannot fill it
// (kFrameBeyondItsData); one that overreaches it is not the picture declared either
// (kFrameSmallerThanItsPicture).
ImageSourceDefect heif_picture_defect(const PictureSize& declared, const PictureSize& made);

}  // namespace image_source_formats
