#pragma once

#include <cstdint>

// One plane or interleaved image in memory: `height` rows of `width` pixels, each row
// `row_bytes` after the one before (rows may be padded, or be a window into a larger image).
struct ImageBuffer {
  void* data = nullptr;
  int64_t height = 0;
  int64_t width = 0;
  int64_t row_bytes = 0;
};

// Row `y` of `image` as samples of type T.
template <class T = uint8_t>
T* image_row(const ImageBuffer& image, int64_t y) {
  return reinterpret_cast<T*>(static_cast<uint8_t*>(image.data) + y * image.row_bytes);
}

// Results of the imaging operations.
inline constexpr int kImagingNoError = 0;
inline constexpr int kImagingNullPointer = -1;
inline constexpr int kImagingSizeMismatch = -2;  // sizes differ, or rows shorter than a pixel row
