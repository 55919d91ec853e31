#include "demosaic/exr_interleave.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

// The loaders that stack the two exposures live in the loaders library. Weak references keep
// this library linkable without them; in a program without them they are null, and then no
// record can name them either.
void load_fuji_exr_halves_raw(_QVImageInfo* info) __attribute__((weak));
void load_fuji_exr_unpacked_raw(_QVImageInfo* info) __attribute__((weak));

ExrRowOrder exr_row_order(LoadRawFn load_raw) {
  if (load_raw == nullptr) return ExrRowOrder::kNone;
  if (load_raw == &load_fuji_exr_halves_raw) return ExrRowOrder::kFirstExposureEven;
  if (load_raw == &load_fuji_exr_unpacked_raw) return ExrRowOrder::kSecondExposureEven;
  return ExrRowOrder::kNone;
}

int interleave_exr_exposures(uint16_t* image, int64_t rows, int64_t row_samples, int32_t top_trim,
                             int32_t bottom_trim, ExrRowOrder order) {
  if (rows < 0 || row_samples < 0 || top_trim < 0 || bottom_trim < 0)
    return status_code(kStatusUnusableInput);
  if (order == ExrRowOrder::kNone || rows == 0 || row_samples == 0)
    return status_code(kStatusSuccess);
  const int64_t half = rows / 2;
  // The lower exposure's rows must stay inside the image, also when the top trim is the
  // larger one.
  const int64_t pairs = std::max<int64_t>(0, std::min(half - bottom_trim, rows - half - top_trim));
  std::vector<uint16_t> merged;
  try {
    merged.resize(static_cast<size_t>(rows * row_samples));
  } catch (const std::exception&) {
    return status_code(kStatusOutOfMemory);
  }
  const size_t row_bytes = static_cast<size_t>(row_samples) * sizeof(uint16_t);
  for (int64_t i = 0; i < pairs; ++i) {
    const uint16_t* upper = image + i * row_samples;
    const uint16_t* lower = image + (half + top_trim + i) * row_samples;
    const bool upper_first = order == ExrRowOrder::kFirstExposureEven;
    std::memcpy(merged.data() + 2 * i * row_samples, upper_first ? upper : lower, row_bytes);
    std::memcpy(merged.data() + (2 * i + 1) * row_samples, upper_first ? lower : upper, row_bytes);
  }
  std::memcpy(image, merged.data(), static_cast<size_t>(rows) * row_bytes);
  return status_code(kStatusSuccess);
}
