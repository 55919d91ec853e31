/*
 * Reduces a decoded image to a small packed 8-bit RGB picture in the record by picking nearest
 * source pixels, without averaging. Source rows are converted one at a time into a single row
 * buffer, and the record is written only once every pixel is ready, so an early return leaves it
 * unchanged.
 */
#include "app/document/standard_image_thumbnail.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/standard_image_loading.h"
#include "rawdecoder/record/record_heap.h"

namespace {

constexpr uint32_t kRgb = 3;

// A sample of the engine's 16-bit RGB as 8 bits: floating-point sources were linear light
// (1.0 at the engine's float scale) and get the sRGB curve.
uint8_t thumbnail_sample(uint16_t value, bool linear) {
  double unit = value / 65535.0;
  if (linear) {
    // Light above 1.0 is clipped, or the result would not fit 8 bits. Linear 0.18 comes out of the
    // curve as about 0.461, stored as 118.
    const double light = std::min(1.0, value / double{kFloatSampleScale});
    unit = light <= 0.0031308 ? 12.92 * light : 1.055 * std::pow(light, 1 / 2.4) - 0.055;
  }
  return static_cast<uint8_t>(std::lround(unit * 255));
}

}  // namespace

void store_standard_image_thumbnail(const DecodedImage& image, _QVImageInfo* info) {
  if (image.width == 0 || image.height == 0) return;
  std::vector<uint16_t> row(uint64_t{image.width} * kRgb);
  // Layouts the engine does not convert are not shown here either.
  if (!standardImageRowToRgb16(image, 0, row.data())) return;
  const ImageSize size =
      reduced_image_size(image.width, image.height, kStandardThumbnailMaxPixels);
  // Kept in 64 bits so that the size products below do not overflow.
  const uint64_t width = size.width, height = size.height;
  HeapArray<uint8_t> pixels = heap_array_zeroed<uint8_t>(width * height * kRgb);
  if (!pixels) return;
  for (uint64_t y = 0; y < height; ++y) {
    const uint64_t source_y = nearest_source_index(y, height, image.height);
    // Only the source rows the thumbnail needs are converted, each at full width, since columns
    // are picked from it afterwards.
    standardImageRowToRgb16(image, source_y, row.data());
    for (uint64_t x = 0; x < width; ++x) {
      const uint64_t source_x = nearest_source_index(x, width, image.width);
      for (uint32_t c = 0; c < kRgb; ++c)
        pixels[(y * width + x) * kRgb + c] =
            thumbnail_sample(row[source_x * kRgb + c], image.floating);
    }
  }
  replace_block(info->thumbnail.thumb_data, std::move(pixels));
  info->thumbnail.thumb_width = static_cast<int32_t>(width);
  info->thumbnail.thumb_height = static_cast<int32_t>(height);
  // Rows carry no padding: a width of 448 gives 1344 bytes.
  info->thumbnail.thumb_row_bytes = static_cast<int32_t>(width * kRgb);
  info->thumbnail.thumb_length = static_cast<uint32_t>(width * height * kRgb);
  info->thumbnail.thumb_bps = 8;
  info->thumbnail.thumb_spp = kRgb;
}
