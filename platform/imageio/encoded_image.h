#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/imaging/image_buffer.h"

// What the HEIC and JPEG 2000 encoders share: the pixels they accept and their results.
//
// Pixels: 32 bits a pixel (an ignored first byte, then 8-bit red, green, blue) or 48 bits a
// pixel (16-bit red, green, blue in host order), `row_bytes` apart.

enum class EncodeStatus : int32_t {
  kEncodeOk = 0,
  kEncodeBadImage = -1,  // unusable pixels or metadata, or sizes too large
  kEncodeFailed = -2,    // the codec refused or failed
};
using enum EncodeStatus;

// Data, positive sizes, rows long enough for their pixels, 32 or 48 bits a pixel.
bool encodable_image(const ImageBuffer& pixels, int bits_per_pixel);

// One row of the image as 8-bit RGB triplets (`width` x 3 bytes); 16-bit samples are rounded
// to the nearest 8-bit value.
void image_row_rgb8(const ImageBuffer& pixels, int bits_per_pixel, int64_t y, uint8_t* rgb);

// One row of the image as samples of `bits` (8 or 16) bits: red, green, blue per pixel.
void image_row_samples(const ImageBuffer& pixels, int bits_per_pixel, int64_t y, int32_t* samples);
