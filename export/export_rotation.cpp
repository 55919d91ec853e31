#include "export/export_rotation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "platform/imaging/resampling_kernels.h"
#include "platform/imaging/row_bands.h"

namespace {

// The kernel is tabulated at this many positions between two source samples.
constexpr int kPhases = 256;
constexpr int kMaxTaps = 10;

// Normalised kernel weights for each phase: table[phase * taps + k] weighs source sample
// floor(s) - half + 1 + k for a position s whose fraction is phase / kPhases.
struct KernelTable {
  int taps = 0;
  std::vector<float> weights;
};

KernelTable kernelTable(bool high_quality) {
  KernelTable table;
  table.taps = high_quality ? 10 : 6;
  const int half = table.taps / 2;
  table.weights.resize(static_cast<size_t>((kPhases + 1) * table.taps));
  std::array<float, kMaxTaps> positions{};
  for (int phase = 0; phase <= kPhases; ++phase) {
    const float fraction = static_cast<float>(phase) / kPhases;
    for (int k = 0; k < table.taps; ++k) {
      positions[static_cast<size_t>(k)] = static_cast<float>(k - half + 1) - fraction;
    }
    lanczos_kernel(std::span<const float>(positions.data(), static_cast<size_t>(table.taps)),
                   std::span<float>(table.weights.data() + phase * table.taps,
                                    static_cast<size_t>(table.taps)));
  }
  return table;
}

const KernelTable& tableFor(bool high_quality) {
  static const KernelTable lanczos3 = kernelTable(false);
  static const KernelTable lanczos5 = kernelTable(true);
  return high_quality ? lanczos5 : lanczos3;
}

struct Argb {
  static constexpr int kChannels = 4;
  using Sample = uint8_t;
  static uint8_t store(float v) {
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
  }
};

struct PlaneF {
  static constexpr int kChannels = 1;
  using Sample = float;
  static float store(float v) { return v; }
};

bool usable(const ImageBuffer& image, int64_t pixel_bytes) {
  return image.data != nullptr && image.width > 0 && image.height > 0 &&
         image.width <= INT64_MAX / pixel_bytes && image.row_bytes >= image.width * pixel_bytes;
}

template <class Pixel>
int rotate(const ImageBuffer& source, const ImageBuffer& destination, float radians,
           const typename Pixel::Sample* background, bool high_quality) {
  using Sample = typename Pixel::Sample;
  constexpr int C = Pixel::kChannels;
  constexpr int64_t kPixelBytes = C * static_cast<int64_t>(sizeof(Sample));
  if (source.data == nullptr || destination.data == nullptr)
    return status_code(kImagingNullPointer);
  if (!usable(source, kPixelBytes) || !usable(destination, kPixelBytes) ||
      !std::isfinite(radians)) {
    return status_code(kImagingSizeMismatch);
  }
  const KernelTable& table = tableFor(high_quality);
  const int taps = table.taps;
  const int half = taps / 2;
  const double c = std::cos(static_cast<double>(radians));
  const double s = std::sin(static_cast<double>(radians));
  const double source_cx = static_cast<double>(source.width) / 2;
  const double source_cy = static_cast<double>(source.height) / 2;
  const double dest_cx = static_cast<double>(destination.width) / 2;
  const double dest_cy = static_cast<double>(destination.height) / 2;
  const auto* in = static_cast<const uint8_t*>(source.data);
  auto* out = static_cast<uint8_t*>(destination.data);

  for_each_row_band(destination.height, [&](int64_t begin, int64_t end) {
    for (int64_t y = begin; y < end; ++y) {
      auto* row = reinterpret_cast<Sample*>(out + y * destination.row_bytes);
      const double v = static_cast<double>(y) + 0.5 - dest_cy;
      for (int64_t x = 0; x < destination.width; ++x) {
        const double u = static_cast<double>(x) + 0.5 - dest_cx;
        // Source position in sample coordinates (sample i is centred on i).
        const double sx = source_cx + u * c - v * s - 0.5;
        const double sy = source_cy + u * s + v * c - 0.5;
        Sample* pixel = row + x * C;
        if (sx <= -half || sy <= -half || sx >= static_cast<double>(source.width) + half ||
            sy >= static_cast<double>(source.height) + half) {
          std::copy(background, background + C, pixel);
          continue;
        }
        const double fx = std::floor(sx);
        const double fy = std::floor(sy);
        const auto x0 = static_cast<int64_t>(fx) - half + 1;
        const auto y0 = static_cast<int64_t>(fy) - half + 1;
        const float* wx = table.weights.data() + std::lround((sx - fx) * kPhases) * taps;
        const float* wy = table.weights.data() + std::lround((sy - fy) * kPhases) * taps;
        std::array<float, C> sum{};
        for (int j = 0; j < taps; ++j) {
          const int64_t sy_j = y0 + j;
          const bool row_inside = sy_j >= 0 && sy_j < source.height;
          const auto* src_row =
              row_inside ? reinterpret_cast<const Sample*>(in + sy_j * source.row_bytes) : nullptr;
          std::array<float, C> line{};
          for (int i = 0; i < taps; ++i) {
            const int64_t sx_i = x0 + i;
            const Sample* sample =
                row_inside && sx_i >= 0 && sx_i < source.width ? src_row + sx_i * C : background;
            for (int k = 0; k < C; ++k) line[k] += wx[i] * static_cast<float>(sample[k]);
          }
          for (int k = 0; k < C; ++k) sum[k] += wy[j] * line[k];
        }
        for (int k = 0; k < C; ++k) pixel[k] = Pixel::store(sum[k]);
      }
    }
  });
  return 0;
}

}  // namespace

int rotateArgb8888(const ImageBuffer& source, const ImageBuffer& destination, float radians,
                    const uint8_t background[4], bool high_quality) {
  return rotate<Argb>(source, destination, radians, background, high_quality);
}

int rotatePlanarf(const ImageBuffer& source, const ImageBuffer& destination, float radians,
                   float background, bool high_quality) {
  return rotate<PlaneF>(source, destination, radians, &background, high_quality);
}
