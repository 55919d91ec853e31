/*
 * Reduces a decoded image to a small RGB thumbnail by nearest-pixel sampling. The layout is
 * checked first, and the sample readers rely on that check. Each target pixel then picks a source
 * pixel, which is converted to 0..1 RGB and rounded to bytes. The info record is written only at
 * the end, so an early return leaves it as it was.
 */
#include "app/standard_image_thumbnail.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "rawdecoder/record_heap.h"

namespace {

constexpr uint32_t kRgb = 3;
constexpr uint32_t kCmykInks = 4;

// Sample `index` of a row as 0..1.
double unit_sample(const DecodedImage& image, const uint8_t* row, uint64_t index) {
  // The default case can assume 32-bit floats because showable lets no other depth through.
  // Samples are copied out with memcpy since a row pointer need not be aligned for them.
  switch (image.bits_per_component) {
    case 8:
      return row[index] / 255.0;
    case 16: {
      uint16_t value;
      std::memcpy(&value, row + index * 2, sizeof value);
      return value / 65535.0;
    }
    default: {
      float value;
      std::memcpy(&value, row + index * 4, sizeof value);
      // NaN and infinities become 0, and values above 1 are cut to 1, so the later byte conversion
      // cannot overflow.
      const double linear = std::isfinite(value) ? std::clamp<double>(value, 0, 1) : 0;
      return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
    }
  }
}

bool showable(const DecodedImage& image) {
  const uint32_t bits = image.bits_per_component;
  const bool depth = image.floating ? bits == 32 : bits == 8 || bits == 16;
  if (!depth || image.components == 0) return false;
  // pixel_rgb reads the fourth sample as black, so fewer than four components would run past the
  // pixel.
  if (image.color_model == ImageColorModel::kCMYK) return image.components >= kCmykInks;
  return image.color_model != ImageColorModel::kUnsupported;
}

// Red, green and blue of pixel `x` of a row, 0..1.
void pixel_rgb(const DecodedImage& image, const uint8_t* row, uint64_t x, double* rgb) {
  const uint64_t at = x * image.components;
  if (image.color_model == ImageColorModel::kCMYK) {
    // Each ink darkens what black leaves: cyan 0.2 with black 0.5 gives red 0.8 * 0.5 = 0.4.
    const double black = 1.0 - unit_sample(image, row, at + 3);
    for (uint32_t c = 0; c < kRgb; ++c) rgb[c] = (1.0 - unit_sample(image, row, at + c)) * black;
    return;
  }
  // With one or two components the first sample fills all three channels; samples after the third
  // are ignored otherwise.
  const bool gray = image.components < kRgb;
  for (uint32_t c = 0; c < kRgb; ++c) rgb[c] = unit_sample(image, row, gray ? at : at + c);
}

}  // namespace

void store_standard_image_thumbnail(const DecodedImage& image, _QVImageInfo* info) {
  if (!showable(image)) return;
  const uint64_t longer = std::max(image.width, image.height);
  // Capped at 1, so a small image keeps its size. A 6000 x 4000 image becomes 448 x 299.
  const double scale = std::min(1.0, double{kStandardThumbnailMaxPixels} / double(longer));
  // The lower bound of 1 keeps very thin images visible: 5 pixels scaled by 0.0448 would round to
  // 0.
  const auto width = std::max<uint64_t>(1, static_cast<uint64_t>(std::lround(image.width * scale)));
  const auto height =
      std::max<uint64_t>(1, static_cast<uint64_t>(std::lround(image.height * scale)));
  HeapArray<uint8_t> pixels = heap_array_zeroed<uint8_t>(width * height * kRgb);
  if (!pixels) return;
  for (uint64_t y = 0; y < height; ++y) {
    // The nearest source pixel of each thumbnail pixel's centre.
    const uint64_t source_y = std::min<uint64_t>(image.height - 1, (y * 2 + 1) * image.height / (height * 2));
    const uint8_t* row = image.pixels.data() + source_y * image.row_bytes;
    for (uint64_t x = 0; x < width; ++x) {
      const uint64_t source_x = std::min<uint64_t>(image.width - 1, (x * 2 + 1) * image.width / (width * 2));
      double rgb[kRgb];
      pixel_rgb(image, row, source_x, rgb);
      for (uint32_t c = 0; c < kRgb; ++c)
        pixels[(y * width + x) * kRgb + c] = static_cast<uint8_t>(std::lround(rgb[c] * 255));
    }
  }
  // The buffer's ownership passes to the record here, and the size fields below must describe this
  // same buffer.
  replace_block(info->thumb_data, std::move(pixels));
  info->thumb_width = static_cast<int32_t>(width);
  info->thumb_height = static_cast<int32_t>(height);
  info->thumb_row_bytes = static_cast<int32_t>(width * kRgb);
  info->thumb_length = static_cast<uint32_t>(width * height * kRgb);
  info->thumb_bps = 8;
  info->thumb_spp = kRgb;
}
