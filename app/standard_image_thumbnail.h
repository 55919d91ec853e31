#pragma once

#include "platform/imageio/image_source.h"
#include "rawdecoder/image_info.h"

// The thumbnail a standard image brings: the decoded image reduced to at most this many pixels
// on its long side, packed 8-bit RGB in thumb_data (thumb_length bytes). Not colour-managed:
// integer samples are taken as they are, floating-point ones (linear light) get the sRGB
// curve; CMYK is shown as plain inks. Leaves the thumbnail fields empty when the image has no
// layout it can show or memory runs out.
inline constexpr uint32_t kStandardThumbnailMaxPixels = 448;

void store_standard_image_thumbnail(const DecodedImage& image, _QVImageInfo* info);
