#include "denoise/noise_reduction_chroma_difference.h"

#include <algorithm>
#include <array>
#include <new>
#include <vector>

#include "denoise/noise_reduction_planes.h"
#include "platform/dispatch/parallel_bands.h"
#include "platform/imaging/row_bands.h"

namespace {

constexpr int32_t kMaxChromaSample = 65535;
constexpr int32_t kSumOfTwoMax = 131071;

struct Kernel {
  std::array<int32_t, 5> taps;  // 2 x radius + 1 used
  int32_t half;
  int32_t shift;  // total = 2^shift
};
constexpr Kernel kBinomial3{{1, 2, 1, 0, 0}, 8, 4};
constexpr Kernel kBinomial5{{1, 4, 6, 4, 1}, 128, 8};

bool plane_fits(const ImageBuffer& plane, int64_t w, int64_t h) {
  return plane.data != nullptr && plane.row_bytes == w * 4 && plane.width >= w && plane.height >= h;
}

uint16_t* image_row(const ImageBuffer& image, int64_t y) {
  return reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(image.data) + y * image.row_bytes);
}

}  // namespace

bool binomial_i32_inplace(int32_t* plane, int64_t width, int64_t height, int radius) {
  const Kernel& k = radius == 1 ? kBinomial3 : kBinomial5;
  const int64_t r = radius, span = 2 * r + 1;
  if (width <= r || height <= r) return true;
  // Horizontal sums of the rows y - r .. y + r, a ring indexed by row modulo span.
  std::vector<int32_t> sums;
  try {
    sums.assign(static_cast<size_t>(span * width), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  const int64_t columns = width - r;
  auto horizontal = [&](int64_t y) {
    int32_t* out = sums.data() + (y % span) * width;
    const int32_t* in = plane + y * width;
    for (int64_t x = 0; x < columns; ++x) {
      int32_t s = 0;
      for (int64_t j = -r; j <= r; ++j)
        if (x + j >= 0) s += k.taps[static_cast<size_t>(j + r)] * in[x + j];
      out[x] = s;
    }
  };
  for (int64_t y = 0; y < r; ++y) horizontal(y);
  for (int64_t y = 0; y < height - r; ++y) {
    horizontal(y + r);
    int32_t* out = plane + y * width;
    for (int64_t x = 0; x < columns; ++x) {
      int32_t s = 0;
      for (int64_t i = -r; i <= r; ++i)
        if (y + i >= 0)
          s += k.taps[static_cast<size_t>(i + r)] * sums[((y + i) % span) * width + x];
      out[x] = (s + k.half) / (1 << k.shift);
    }
  }
  return true;
}

int chroma_difference_smoothing(const ImageBuffer& image, const ImageBuffer& plane_a,
                                const ImageBuffer& plane_b, int32_t mode) {
  const int64_t w = image.width, h = image.height;
  if (image.data == nullptr || w <= 0 || h <= 0 || image.row_bytes < 6 * w ||
      !plane_fits(plane_a, w, h) || !plane_fits(plane_b, w, h))
    return status_code(kNoiseReductionFailed);
  auto* a = static_cast<int32_t*>(plane_a.data);
  auto* b = static_cast<int32_t*>(plane_b.data);
  for_each_row_band(h, [&](int64_t begin, int64_t end) {
    for (int64_t y = begin; y < end; ++y) {
      const uint16_t* px = image_row(image, y);
      for (int64_t x = 0; x < w; ++x, px += 3) {
        a[y * w + x] = int32_t{px[0]} - px[1];
        b[y * w + x] = int32_t{px[2]} - px[1];
      }
    }
  });
  const int radius = mode == 0 || mode == 1 ? 1 : 2;
  // A plane whose scratch rows fail stays unsmoothed, which rebuilds its channel unchanged.
  dispatch::parallel_bands(2,
                           [&](int64_t k) { binomial_i32_inplace(k == 0 ? a : b, w, h, radius); });
  const int64_t m = radius;
  if (w <= 2 * m || h <= 2 * m) return 0;
  for_each_row_band(h - 2 * m, [&](int64_t begin, int64_t end) {
    for (int64_t y = begin + m; y < end + m; ++y) {
      uint16_t* px = image_row(image, y) + 3 * m;
      for (int64_t x = m; x < w - m; ++x, px += 3) {
        const int32_t g = px[1], da = a[y * w + x], db = b[y * w + x];
        const int32_t red = std::clamp(g + da, 0, kMaxChromaSample);
        const int32_t blue = std::clamp(g + db, 0, kMaxChromaSample);
        const int32_t t = (red - da) + (blue - db);
        px[0] = static_cast<uint16_t>(red);
        px[1] = static_cast<uint16_t>(t > kSumOfTwoMax ? kMaxChromaSample : std::max(t / 2, 0));
        px[2] = static_cast<uint16_t>(blue);
      }
    }
  });
  return 0;
}
