#include "export/richardson_lucy.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "export/export_buffer.h"
#include "platform/imaging/resampling_filter.h"
#include "platform/imaging/row_bands.h"

namespace {

// Profiles come from a 9-sample impulse resampled at most a few times larger.
constexpr size_t kMaxProfileLength = 1025;

bool usable(const ImageBuffer& plane) {
  return plane.data != nullptr && plane.row_bytes >= plane.width * 4 && plane.row_bytes % 4 == 0 &&
         reinterpret_cast<uintptr_t>(plane.data) % 4 == 0;
}

// out = input filtered along each row with `taps` (centred), edges repeated.
void filterRows(const ImageBuffer& input, const ImageBuffer& output, std::span<const float> taps) {
  const auto radius = static_cast<int64_t>(taps.size() / 2);
  const int64_t width = input.width;
  for_each_row_band(input.height, [&](int64_t begin, int64_t end) {
    for (int64_t y = begin; y < end; ++y) {
      const float* in = image_row<float>(input, y);
      float* out = image_row<float>(output, y);
      for (int64_t x = 0; x < width; ++x) {
        float sum = 0.0f;
        for (int64_t j = 0; j < static_cast<int64_t>(taps.size()); ++j) {
          sum +=
              taps[static_cast<size_t>(j)] * in[std::clamp<int64_t>(x + j - radius, 0, width - 1)];
        }
        out[x] = sum;
      }
    }
  });
}

enum class Combine { Ratio, Product };

// Filters `input` along each column with `taps`, then combines the result c with `other` o at
// the same place into `output`: o / c (0 where c is not positive), or output * c.
void filterColumns(const ImageBuffer& input, const ImageBuffer& other, const ImageBuffer& output,
                    std::span<const float> taps, Combine combine) {
  const auto radius = static_cast<int64_t>(taps.size() / 2);
  const int64_t height = input.height;
  const int64_t width = input.width;
  for_each_row_band(height, [&](int64_t begin, int64_t end) {
    std::vector<float> sums(static_cast<size_t>(width));
    for (int64_t y = begin; y < end; ++y) {
      std::fill(sums.begin(), sums.end(), 0.0f);
      for (int64_t i = 0; i < static_cast<int64_t>(taps.size()); ++i) {
        const float* in = image_row<float>(input, std::clamp<int64_t>(y + i - radius, 0, height - 1));
        const float weight = taps[static_cast<size_t>(i)];
        for (int64_t x = 0; x < width; ++x) sums[static_cast<size_t>(x)] += weight * in[x];
      }
      const float* o = image_row<float>(other, y);
      float* out = image_row<float>(output, y);
      for (int64_t x = 0; x < width; ++x) {
        const float c = sums[static_cast<size_t>(x)];
        if (combine == Combine::Ratio) {
          out[x] = c > 0.0f ? o[x] / c : 0.0f;
        } else {
          out[x] = o[x] * c;
        }
      }
    }
  });
}

}  // namespace

int rlDeconvolvePlanarf(const ImageBuffer& source, const ImageBuffer& destination,
                          std::span<const float> profile, int iterations) {
  if (source.width <= 0 || source.height <= 0) return kExportMemoryError;
  if (!usable(source) || !usable(destination) || destination.width != source.width ||
      destination.height != source.height) {
    return status_code(kResampleBufferSizeMismatch);
  }
  if (profile.empty() || profile.size() % 2 == 0 || profile.size() > kMaxProfileLength ||
      iterations < 0) {
    return status_code(kResampleInvalidParameter);
  }
  ExportFloatPlane blurred;
  ExportFloatPlane ratio;
  if (!makeFloatPlane(&blurred, source.width, source.height) ||
      !makeFloatPlane(&ratio, source.width, source.height)) {
    return kExportMemoryError;
  }
  // The adjoint of the blur filters with the profile reversed.
  const std::vector<float> reversed(profile.rbegin(), profile.rend());
  try {
    for (int64_t y = 0; y < source.height; ++y) {
      std::memcpy(image_row<float>(destination, y), image_row<float>(source, y),
                  static_cast<size_t>(source.width) * sizeof(float));
    }
    for (int step = 0; step < iterations; ++step) {
      filterRows(destination, blurred.image, profile);
      filterColumns(blurred.image, source, ratio.image, profile, Combine::Ratio);
      filterRows(ratio.image, blurred.image, reversed);
      filterColumns(blurred.image, destination, destination, reversed, Combine::Product);
    }
  } catch (const std::bad_alloc&) {
    return kExportMemoryError;
  }
  return 0;
}
