#include "export/export_pixels.h"

#include <algorithm>
#include <cstring>

#include "platform/imaging/row_bands.h"

namespace {

constexpr int64_t kRgb48Bytes = 6;
constexpr int64_t kArgbBytes = 4;

bool holds(const ImageBuffer& image, int64_t width, int64_t height, int64_t pixel_bytes) {
  return image.width == width && image.height == height && width > 0 && height > 0 &&
         width <= INT64_MAX / pixel_bytes && image.row_bytes >= width * pixel_bytes;
}

}  // namespace

int convertRgb48ToArgb8888(const ImageBuffer& rgb48, const ImageBuffer& argb) {
  if (rgb48.data == nullptr || argb.data == nullptr) return status_code(kImagingNullPointer);
  if (!holds(rgb48, argb.width, argb.height, kRgb48Bytes) ||
      !holds(argb, rgb48.width, rgb48.height, kArgbBytes)) {
    return status_code(kImagingSizeMismatch);
  }
  for_each_row_band(rgb48.height, [&](int64_t begin, int64_t end) {
    for (int64_t y = begin; y < end; ++y) {
      const uint8_t* in = image_row(rgb48, y);
      uint8_t* out = image_row(argb, y);
      for (int64_t x = 0; x < rgb48.width; ++x) {
        out[x * 4] = 255;
        for (int c = 0; c < 3; ++c) {
          uint16_t v;
          std::memcpy(&v, in + (x * 3 + c) * 2, 2);
          out[x * 4 + 1 + c] = static_cast<uint8_t>((uint32_t{v} * 255 + 32767) / 65535);
        }
      }
    }
  });
  return 0;
}

int reflectArgb8888Horizontal(const ImageBuffer& image) {
  if (image.data == nullptr) return status_code(kImagingNullPointer);
  if (!holds(image, image.width, image.height, kArgbBytes))
    return status_code(kImagingSizeMismatch);
  for_each_row_band(image.height, [&](int64_t begin, int64_t end) {
    for (int64_t y = begin; y < end; ++y) {
      auto* row = image_row<uint32_t>(image, y);
      if (reinterpret_cast<uintptr_t>(row) % alignof(uint32_t) == 0) {
        std::reverse(row, row + image.width);
        continue;
      }
      uint8_t* bytes = image_row(image, y);
      for (int64_t l = 0, r = image.width - 1; l < r; ++l, --r) {
        std::swap_ranges(bytes + l * 4, bytes + l * 4 + 4, bytes + r * 4);
      }
    }
  });
  return 0;
}

int reflectArgb8888Vertical(const ImageBuffer& image) {
  if (image.data == nullptr) return status_code(kImagingNullPointer);
  if (!holds(image, image.width, image.height, kArgbBytes))
    return status_code(kImagingSizeMismatch);
  const int64_t bytes = image.width * kArgbBytes;
  for_each_row_band(image.height / 2, [&](int64_t begin, int64_t end) {
    for (int64_t y = begin; y < end; ++y) {
      uint8_t* top = image_row(image, y);
      std::swap_ranges(top, top + bytes, image_row(image, image.height - 1 - y));
    }
  });
  return 0;
}

int rotate90Argb8888(const ImageBuffer& source, const ImageBuffer& destination, int turn) {
  if (source.data == nullptr || destination.data == nullptr)
    return status_code(kImagingNullPointer);
  const bool exchanged = turn != kRotate180;
  if ((turn != kRotate90CounterClockwise && turn != kRotate180 && turn != kRotate90Clockwise) ||
      !holds(source, source.width, source.height, kArgbBytes) ||
      !holds(destination, exchanged ? source.height : source.width,
             exchanged ? source.width : source.height, kArgbBytes)) {
    return status_code(kImagingSizeMismatch);
  }
  const int64_t w = source.width;
  const int64_t h = source.height;
  for_each_row_band(destination.height, [&](int64_t begin, int64_t end) {
    for (int64_t y = begin; y < end; ++y) {
      uint8_t* out = image_row(destination, y);
      for (int64_t x = 0; x < destination.width; ++x) {
        int64_t sx, sy;
        if (turn == kRotate90Clockwise) {
          sx = y;
          sy = h - 1 - x;
        } else if (turn == kRotate90CounterClockwise) {
          sx = w - 1 - y;
          sy = x;
        } else {
          sx = w - 1 - x;
          sy = h - 1 - y;
        }
        std::memcpy(out + x * 4, image_row(source, sy) + sx * 4, 4);
      }
    }
  });
  return 0;
}
