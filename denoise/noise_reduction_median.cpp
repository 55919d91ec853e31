#include "denoise/noise_reduction_median.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

constexpr int32_t kLuminanceChange = 80;

int32_t median3(int32_t a, int32_t b, int32_t c) {
  return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

void median_blend(const ImageBuffer& image, int32_t channel, float strength, int32_t least_change) {
  const int64_t w = image.width, h = image.height;
  if (image.data == nullptr || channel < 0 || channel > 2 || w < 2 || h < 2 ||
      image.row_bytes != 6 * w)
    return;
  // Row medians of the rows y - 1, y and y + 1, a ring indexed by row modulo 3.
  std::vector<int32_t> medians;
  try {
    medians.assign(static_cast<size_t>(3 * w), 0);
  } catch (const std::bad_alloc&) {
    return;
  }
  auto* samples = static_cast<uint16_t*>(image.data) + channel;
  auto at = [&](int64_t x, int64_t y) -> int32_t { return samples[(y * w + x) * 3]; };
  const int64_t columns = w - 1;
  auto row_medians = [&](int64_t y) {
    int32_t* out = medians.data() + (y % 3) * w;
    for (int64_t x = 0; x < columns; ++x)
      out[x] = median3(x > 0 ? at(x - 1, y) : 0, at(x, y), at(x + 1, y));
  };
  const double weight = static_cast<double>(strength) * 0.5;
  row_medians(0);
  for (int64_t y = 0; y < h - 1; ++y) {
    row_medians(y + 1);
    const int32_t* above = y > 0 ? medians.data() + ((y - 1) % 3) * w : nullptr;
    const int32_t* mid = medians.data() + (y % 3) * w;
    const int32_t* below = medians.data() + ((y + 1) % 3) * w;
    for (int64_t x = 0; x < columns; ++x) {
      const int32_t median = median3(above != nullptr ? above[x] : 0, mid[x], below[x]);
      const int32_t old = at(x, y);
      const auto blended = static_cast<int32_t>(median * weight + old * (1.0 - weight));
      if (std::abs(blended - old) > least_change)
        samples[(y * w + x) * 3] = static_cast<uint16_t>(blended);
    }
  }
}

}  // namespace

void median_blend_channel(const ImageBuffer& image, int32_t channel, float strength) {
  median_blend(image, channel, strength, -1);
}

void median_blend_luminance(const ImageBuffer& image, float strength) {
  median_blend(image, 0, strength, kLuminanceChange);
}
