#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/dispatch/parallel_bands.h"
#include "rawdecoder/loaders/foveon_plane_stages.h"

namespace {

// Bands are laid out as for 24 processors whatever the machine has, so the result never
// depends on the thread count.
constexpr int64_t kBandBasis = 24;
constexpr int64_t kMinBandRows = 16;
constexpr int kWindowWeights[3][3] = {{1, 2, 1}, {2, 4, 2}, {1, 2, 1}};

struct Band {
  int64_t begin, end;
};

std::vector<Band> hot_pixel_bands(int64_t h) {
  int64_t k = h / kBandBasis / 2 * 2;
  if (k < kMinBandRows + 1) k = kMinBandRows;
  k = std::min(k, h);
  const int64_t n = std::min(h / k, kBandBasis);
  std::vector<Band> bands(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) bands[size_t(i)] = {i * k, i + 1 == n ? h : (i + 1) * k};
  return bands;
}

uint16_t filtered(uint16_t v, const uint16_t* above, const uint16_t* row, const uint16_t* below,
                  uint64_t c) {
  const uint16_t* rows[3] = {above, row, below};
  uint16_t largest = 0, second = 0;
  for (int dy = 0; dy < 3; ++dy) {
    for (int dx = 0; dx < 3; ++dx) {
      if (dy == 1 && dx == 1) continue;
      const uint16_t n = rows[dy][c + dx - 1];
      if (n > largest) {
        second = largest;
        largest = n;
      } else if (n < largest && n > second) {
        second = n;
      }
    }
  }
  const auto threshold = static_cast<uint16_t>((3 * (uint32_t{largest} + second)) >> 2);
  if (v <= threshold) return v;
  float s = 0;
  for (int dy = 0; dy < 3; ++dy) {
    for (int dx = 0; dx < 3; ++dx) {
      s += static_cast<float>(kWindowWeights[dy][dx] / (double(rows[dy][c + dx - 1]) + 1.0));
    }
  }
  const auto m = static_cast<int32_t>(std::clamp(16.0 / s - 0.5, 0.0, 65535.0));
  const int32_t centre = int32_t{v} + 1;
  if (m == 0) return 0;
  const float g = static_cast<float>(std::abs(m - centre)) / static_cast<float>(m) * 0.75f;
  if (g >= 1.0f) return static_cast<uint16_t>(m);
  const float blend = float(centre) * (1.0f - g) + g * float(m);
  return static_cast<uint16_t>(std::min(blend, 65535.0f));
}

void filter_band(uint16_t* plane, uint64_t w, int64_t h, Band band,
                 const std::vector<uint16_t>& above, const std::vector<uint16_t>& below) {
  const int64_t first = std::max<int64_t>(band.begin, 1);
  const int64_t last = std::min<int64_t>(band.end, h - 1);
  for (int64_t r = first; r < last; ++r) {
    uint16_t* row = plane + uint64_t(r) * w;
    const uint16_t* up = r == band.begin ? above.data() : row - w;
    const uint16_t* down = r + 1 == band.end ? below.data() : row + w;
    for (uint64_t c = 1; c + 1 < w; ++c) row[c] = filtered(row[c], up, row, down, c);
  }
}

}  // namespace

void foveon_hot_pixel_filter(const FoveonPlanes& planes) {
  const uint64_t w = planes.width;
  const auto h = static_cast<int64_t>(planes.height);
  if (w <= 2 || h <= 2) return;
  const std::vector<Band> bands = hot_pixel_bands(h);
  for (int k = 0; k < 3; ++k) {
    uint16_t* plane = planes.plane(k);
    // The rows next to each band, as they are before any band changes them.
    std::vector<std::vector<uint16_t>> above(bands.size()), below(bands.size());
    for (size_t i = 0; i < bands.size(); ++i) {
      if (bands[i].begin > 0) {
        const uint16_t* row = plane + uint64_t(bands[i].begin - 1) * w;
        above[i].assign(row, row + w);
      }
      if (bands[i].end < h) {
        const uint16_t* row = plane + uint64_t(bands[i].end) * w;
        below[i].assign(row, row + w);
      }
    }
    dispatch::parallel_bands(static_cast<int64_t>(bands.size()), [&](int64_t i) {
      filter_band(plane, w, h, bands[size_t(i)], above[size_t(i)], below[size_t(i)]);
    });
  }
}
