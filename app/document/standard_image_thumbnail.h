#pragma once

#include "platform/imageio/image_source.h"
#include "rawdecoder/record/image_info.h"

// The thumbnail a standard image brings: the decoded image reduced to at most this many pixels
// on its long side, packed 8-bit RGB in thumb_data (thumb_length bytes). Not colour-managed:
// the samples are the engine's before its colour conversion (CMYK as plain inks), floating-point
// ones (linear light) with the sRGB curve. Leaves the thumbnail fields empty when the engine
// does not convert the image's layout or memory runs out.
inline constexpr uint32_t kStandardThumbnailMaxPixels = 448;

void store_standard_image_thumbnail(const DecodedImage& image, _QVImageInfo* info);
