#pragma once

#include <cstdint>

#include "platform/foundation/status_code.h"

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

// Results of the imaging operations, returned as their status_code.
enum class ImagingStatus : int32_t {
  kImagingNoError = 0,
  kImagingNullPointer = -1,
  kImagingSizeMismatch = -2,  // sizes differ, or rows shorter than a pixel row
};
using enum ImagingStatus;
template <>
inline constexpr bool kStatusCodeFamily<ImagingStatus> = true;
