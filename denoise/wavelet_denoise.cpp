#include "denoise/wavelet_denoise.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "denoise/noise_reduction_planes.h"
#include "platform/dispatch/band_plan.h"
#include "platform/dispatch/cpu_count.h"
#include "platform/dispatch/parallel_bands.h"

namespace {

constexpr int kLevels = 5;
// The noise left in each level's detail by unit white noise, finest first.
constexpr float kLevelNoise[8] = {0.8002f, 0.2735f, 0.1202f, 0.0585f,
                                  0.0291f, 0.0152f, 0.0080f, 0.0044f};
constexpr int64_t kWaveletMinBandRows = 4;

// An index reflected into [0, n) about the first and last sample, as often as it takes (lines
// shorter than the widest spacing reflect more than once).
int64_t mirror(int64_t i, int64_t n) {
  if (n == 1) return 0;
  const int64_t period = 2 * n - 2;
  i %= period;
  if (i < 0) i += period;
  return i < n ? i : period - i;
}

bool has_floats(const ImageBuffer& buffer, int64_t count) {
  return buffer.data != nullptr && buffer.height >= 0 && buffer.row_bytes >= 0 &&
         buffer.height * (buffer.row_bytes / static_cast<int64_t>(sizeof(float))) >= count;
}

struct Level {
  const float* high;  // the plane or the previous low-pass
  float* low;
  int64_t w, h, spacing;
};

// Rows [begin, end) of the hat smoothing of `high` into `low`: down the columns first, then
// along each row in place through `line`.
void smooth_rows(const Level& l, int64_t begin, int64_t end, float* line) {
  const int64_t w = l.w, s = l.spacing;
  for (int64_t y = begin; y < end; ++y) {
    const float* mid = l.high + y * w;
    const float* up = l.high + mirror(y - s, l.h) * w;
    const float* down = l.high + mirror(y + s, l.h) * w;
    for (int64_t x = 0; x < w; ++x) line[x] = (2.0f * mid[x] + up[x] + down[x]) * 0.25f;
    float* out = l.low + y * w;
    const int64_t inner_end = std::max(s, w - s);
    for (int64_t x = s; x < inner_end; ++x)
      out[x] = (2.0f * line[x] + line[x - s] + line[x + s]) * 0.25f;
    for (int64_t x = 0; x < std::min(s, w); ++x)
      out[x] = (2.0f * line[x] + line[mirror(x - s, w)] + line[mirror(x + s, w)]) * 0.25f;
    for (int64_t x = inner_end; x < w; ++x)
      out[x] = (2.0f * line[x] + line[mirror(x - s, w)] + line[mirror(x + s, w)]) * 0.25f;
  }
}

float soft_threshold(float d, float t) {
  return std::copysign(std::max(std::fabs(d) - t, 0.0f), d);
}

}  // namespace

int wavelet_denoise_plane(const ImageBuffer& plane, const ImageBuffer& scratch1,
                          const ImageBuffer& scratch2, float strength) {
  const int64_t w = plane.width, h = plane.height;
  if (plane.data == nullptr || w <= 0 || h <= 0 ||
      plane.row_bytes != w * static_cast<int64_t>(sizeof(float)) || !has_floats(scratch1, w * h) ||
      !has_floats(scratch2, w * h))
    return status_code(kNoiseReductionFailed);
  const dispatch::BandRule rule{.multiple = 1, .min_rows = kWaveletMinBandRows};
  const std::vector<dispatch::RowBand> bands =
      dispatch::plan_bands(0, h, dispatch::active_cpu_count(), rule);
  const std::unique_ptr<float[]> lines =
      try_allocate_floats(static_cast<uint64_t>(bands.size()) * static_cast<uint64_t>(w));
  if (!lines) return status_code(kNoiseReductionFailed);
  auto for_bands = [&](const auto& work) {
    dispatch::parallel_bands(static_cast<int64_t>(bands.size()), [&](int64_t b) {
      const dispatch::RowBand& band = bands[static_cast<size_t>(b)];
      work(band.begin, band.end, lines.get() + b * w);
    });
  };
  auto* image = static_cast<float*>(plane.data);
  float* const scratch[2] = {static_cast<float*>(scratch1.data),
                             static_cast<float*>(scratch2.data)};
  for (int level = 0; level < kLevels; ++level) {
    const Level l{level == 0 ? image : scratch[(level - 1) % 2], scratch[level % 2], w, h,
                  int64_t{1} << level};
    for_bands([&](int64_t begin, int64_t end, float* line) { smooth_rows(l, begin, end, line); });
    const float t = strength * kLevelNoise[level];
    // The thresholded detail replaces the plane at the first level and adds to it after.
    for_bands([&](int64_t begin, int64_t end, float*) {
      for (int64_t i = begin * w; i < end * w; ++i) {
        const float detail = soft_threshold(l.high[i] - l.low[i], t);
        image[i] = level == 0 ? detail : image[i] + detail;
      }
    });
  }
  const float* residual = scratch[(kLevels - 1) % 2];
  for_bands([&](int64_t begin, int64_t end, float*) {
    for (int64_t i = begin * w; i < end * w; ++i) image[i] += residual[i];
  });
  return 0;
}
