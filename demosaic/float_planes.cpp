#include "demosaic/float_planes.h"

#include <algorithm>
#include <cmath>

#include "demosaic/rl_deconvolve_tiled.h"
#include "platform/dispatch/cpu_count.h"
#include "platform/dispatch/parallel_bands.h"

namespace {

// Runs rows [0, height) in one band per processor; every row's result depends only on the
// row, so the band count does not show.
template <class Rows>
void for_row_bands(int64_t height, Rows rows) {
  const int64_t bands = std::clamp<int64_t>(dispatch::active_cpu_count(), 1, std::max<int64_t>(height, 1));
  dispatch::parallel_bands(bands, [&](int64_t band) {
    rows(height * band / bands, height * (band + 1) / bands);
  });
}

}  // namespace

void convolve_3x3(const OwnedFloatPlane& source, OwnedFloatPlane& destination, const Kernel3x3& kernel) {
  const int64_t width = source.width;
  const int64_t height = source.height;
  const float* in = source.values.data();
  float* out = destination.data();
  for_row_bands(height, [&](int64_t begin, int64_t end) {
    for (int64_t y = begin; y < end; ++y) {
      const float* lines[3] = {in + std::max<int64_t>(y - 1, 0) * width, in + y * width,
                               in + std::min(y + 1, height - 1) * width};
      for (int64_t x = 0; x < width; ++x) {
        const int64_t cols[3] = {std::max<int64_t>(x - 1, 0), x, std::min(x + 1, width - 1)};
        float sum = 0.0f;
        for (int j = 0; j < 3; ++j) {
          for (int i = 0; i < 3; ++i) sum += kernel.taps[j * 3 + i] * lines[j][cols[i]];
        }
        out[y * width + x] = sum;
      }
    }
  });
}

bool deconvolve_plane(OwnedFloatPlane& source, OwnedFloatPlane& destination, const Kernel3x3& kernel,
                      uint32_t iterations) {
  return rl_deconvolve_tiled(source.buffer(), destination.buffer(), kernel.taps, 3, 3,
                             iterations) == 0;
}

void rgb16_channel_to_plane(const uint16_t* rgb, int channel, float scale, OwnedFloatPlane& plane) {
  const int64_t width = plane.width;
  for_row_bands(plane.height, [&](int64_t begin, int64_t end) {
    for (int64_t i = begin * width; i < end * width; ++i) {
      plane.values[size_t(i)] = rgb[i * 3 + channel] * scale;
    }
  });
}

void plane_to_rgb16_channel(const OwnedFloatPlane& plane, float scale, int channel, uint16_t* rgb) {
  const int64_t width = plane.width;
  for_row_bands(plane.height, [&](int64_t begin, int64_t end) {
    for (int64_t i = begin * width; i < end * width; ++i) {
      const float value = std::nearbyint(plane.values[size_t(i)] * scale);
      rgb[i * 3 + channel] =
          !(value > 0.0f) ? 0 : value >= 65535.0f ? 65535 : static_cast<uint16_t>(value);
    }
  });
}
