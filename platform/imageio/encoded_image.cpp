/*
 * Unpacks rows of 32- or 48-bit pixels into RGB triplets; the row functions check nothing
 * themselves, so encodable_image must have accepted the image first.
 */
#include "platform/imageio/encoded_image.h"

#include <cstring>

namespace {

uint16_t sample16(const uint8_t* row, int64_t index) {
  uint16_t value;
  // Copied, not cast, as the sample's address may be odd.
  std::memcpy(&value, row + index * 2, 2);
  return value;
}

}  // namespace

bool encodable_image(const ImageBuffer& pixels, int bits_per_pixel) {
  if (bits_per_pixel != 32 && bits_per_pixel != 48) return false;
  const int64_t bytes = bits_per_pixel / 8;
  // Dividing first bounds the width, so the product after it cannot overflow.
  return pixels.data != nullptr && pixels.width > 0 && pixels.height > 0 &&
         pixels.width <= INT64_MAX / bytes && pixels.row_bytes >= pixels.width * bytes;
}

void image_row_rgb8(const ImageBuffer& pixels, int bits_per_pixel, int64_t y, uint8_t* rgb) {
  const uint8_t* row = image_row<const uint8_t>(pixels, y);
  if (bits_per_pixel == 32) {
    for (int64_t x = 0; x < pixels.width; ++x) std::memcpy(rgb + x * 3, row + x * 4 + 1, 3);
    return;
  }
  for (int64_t i = 0; i < pixels.width * 3; ++i) {
    // Half the divisor is added first: 128 gives 65407 / 65535 = 0, 129 gives 65662 / 65535 = 1.
    rgb[i] = static_cast<uint8_t>((uint32_t{sample16(row, i)} * 255 + 32767) / 65535);
  }
}

void image_row_samples(const ImageBuffer& pixels, int bits_per_pixel, int64_t y, int32_t* samples) {
  const uint8_t* row = image_row<const uint8_t>(pixels, y);
  for (int64_t x = 0; x < pixels.width; ++x) {
    for (int c = 0; c < 3; ++c) {
      // Any depth but 32 is read as 48.
      samples[x * 3 + c] = bits_per_pixel == 32 ? row[x * 4 + 1 + c] : sample16(row, x * 3 + c);
    }
  }
}
