#include "engine/highlight_shadow.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "engine/strip_buffers.h"
#include "platform/imaging/row_bands.h"

namespace {

constexpr int64_t kCell = 16;
constexpr float kRangeSigma = 0.1f;
constexpr float kLevel = 65535.0f;

float luminance(const uint16_t* pixel) {
  return (0.2126f * pixel[0] + 0.7152f * pixel[1] + 0.0722f * pixel[2]) / kLevel;
}

// A grid of cell values, row after row.
struct Grid {
  int64_t width, height;
  std::vector<float> values;
  float at(int64_t x, int64_t y) const {
    return values[static_cast<size_t>(std::clamp<int64_t>(y, 0, height - 1) * width +
                                      std::clamp<int64_t>(x, 0, width - 1))];
  }
};

Grid cell_means(const uint16_t* pixels, int64_t width, int64_t height) {
  Grid grid{(width + kCell - 1) / kCell, (height + kCell - 1) / kCell, {}};
  grid.values.resize(static_cast<size_t>(grid.width * grid.height));
  for_each_row_band(grid.height, [&](int64_t begin, int64_t end) {
    for (int64_t gy = begin; gy < end; ++gy)
      for (int64_t gx = 0; gx < grid.width; ++gx) {
        const int64_t x1 = std::min(width, (gx + 1) * kCell),
                      y1 = std::min(height, (gy + 1) * kCell);
        float sum = 0;
        for (int64_t y = gy * kCell; y < y1; ++y)
          for (int64_t x = gx * kCell; x < x1; ++x) sum += luminance(pixels + (y * width + x) * 3);
        grid.values[static_cast<size_t>(gy * grid.width + gx)] =
            sum / static_cast<float>((x1 - gx * kCell) * (y1 - gy * kCell));
      }
  });
  return grid;
}

// [1 2 1] / 4 across the cells, one direction.
Grid smooth(const Grid& grid, int64_t dx, int64_t dy) {
  Grid out{grid.width, grid.height, std::vector<float>(grid.values.size())};
  for (int64_t y = 0; y < grid.height; ++y)
    for (int64_t x = 0; x < grid.width; ++x)
      out.values[static_cast<size_t>(y * grid.width + x)] =
          0.25f * grid.at(x - dx, y - dy) + 0.5f * grid.at(x, y) + 0.25f * grid.at(x + dx, y + dy);
  return out;
}

// The grid read bilinearly at a pixel, cell centres at the middle of their cells.
float bilinear(const Grid& grid, int64_t x, int64_t y) {
  const float fx = (static_cast<float>(x) + 0.5f) / kCell - 0.5f;
  const float fy = (static_cast<float>(y) + 0.5f) / kCell - 0.5f;
  const auto x0 = static_cast<int64_t>(std::floor(fx));
  const auto y0 = static_cast<int64_t>(std::floor(fy));
  const float ax = fx - static_cast<float>(x0), ay = fy - static_cast<float>(y0);
  const float top = grid.at(x0, y0) * (1 - ax) + grid.at(x0 + 1, y0) * ax;
  const float bottom = grid.at(x0, y0 + 1) * (1 - ax) + grid.at(x0 + 1, y0 + 1) * ax;
  return top * (1 - ay) + bottom * ay;
}

uint16_t scaled(uint16_t sample, float gain) {
  return static_cast<uint16_t>(std::lround(std::clamp(sample * gain, 0.0f, kLevel)));
}

}  // namespace

HighlightShadowAmounts highlight_shadow_amounts(float highlights, float shadows) {
  return {highlights / -100.0f * 0.5f + 1.0f, shadows / 200.0f};
}

int64_t apply_highlight_shadow(const ImageBuffer& image, HighlightShadowAmounts amounts) {
  auto* pixels = static_cast<uint16_t*>(image.data);
  const int64_t width = image.width, height = image.height;
  if (width <= 0 || height <= 0) return 0;
  try {
    const Grid base = smooth(smooth(cell_means(pixels, width, height), 1, 0), 0, 1);
    for_each_row_band(height, [&](int64_t begin, int64_t end) {
      for (int64_t y = begin; y < end; ++y)
        for (int64_t x = 0; x < width; ++x) {
          uint16_t* pixel = pixels + (y * width + x) * 3;
          const float own = luminance(pixel);
          const float smooth_level = bilinear(base, x, y);
          const float d = (own - smooth_level) / kRangeSigma;
          const float w = std::exp(-0.5f * d * d);
          const float b = w * smooth_level + (1 - w) * own;
          const float gain =
              (1 + 2 * amounts.shadow * (1 - b) * (1 - b)) * (1 - (1 - amounts.highlight) * b * b);
          for (int c = 0; c < 3; ++c) pixel[c] = scaled(pixel[c], gain);
        }
    });
    return 0;
  } catch (const std::bad_alloc&) {
    return kStripBuffersOutOfMemory;
  }
}
