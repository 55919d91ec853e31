/*
 * Lifts shadows and lowers highlights in two passes over the same pixels. The first reduces the
 * image to a small grid of mean luminance and smooths it; the second interpolates the grid at each
 * pixel, derives one gain and overwrites the pixel. The grid has to be complete before the second
 * pass starts, because that pass changes the pixels the means are taken from.
 */
#include "develop/tone/highlight_shadow.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "platform/imaging/row_bands.h"
#include "platform/imaging/sample_level.h"
#include "platform/imaging/strip_buffers.h"

namespace {

constexpr int64_t kCell = 16;
constexpr float kRangeSigma = 0.1f;

float luminance(const uint16_t* pixel) {
  return (0.2126f * pixel[0] + 0.7152f * pixel[1] + 0.0722f * pixel[2]) / kSampleLevelMax;
}

// A grid of cell values, row after row.
struct Grid {
  int64_t width, height;
  std::vector<float> values;
  // Coordinates outside the grid read the nearest edge cell, which lets smooth() ask for
  // neighbours without checks of its own.
  float at(int64_t x, int64_t y) const {
    return values[static_cast<size_t>(std::clamp<int64_t>(y, 0, height - 1) * width +
                                      std::clamp<int64_t>(x, 0, width - 1))];
  }
};

Grid cell_means(const uint16_t* pixels, int64_t width, int64_t height) {
  // The cell counts round up, so a width of 100 gives 7 cells, the last only 4 pixels wide.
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
        // Dividing by the pixels really covered keeps cut-off edge cells from coming out too dark.
        grid.values[static_cast<size_t>(gy * grid.width + gx)] =
            sum / static_cast<float>((x1 - gx * kCell) * (y1 - gy * kCell));
      }
  });
  return grid;
}

// [1 2 1] / 4 across the cells, one direction.
Grid smooth(const Grid& grid, int64_t dx, int64_t dy) {
  // The result goes to a new grid because neighbouring cells still need the unsmoothed values.
  Grid out{grid.width, grid.height, std::vector<float>(grid.values.size())};
  for (int64_t y = 0; y < grid.height; ++y)
    for (int64_t x = 0; x < grid.width; ++x)
      out.values[static_cast<size_t>(y * grid.width + x)] =
          0.25f * grid.at(x - dx, y - dy) + 0.5f * grid.at(x, y) + 0.25f * grid.at(x + dx, y + dy);
  return out;
}

// Where a pixel column or row falls between cell centres (the middle of their cells): the
// two cells, edges extended, and the weight of the second.
struct CellSpan {
  int64_t first, second;
  float weight;
};

CellSpan cell_span(int64_t position, int64_t cells) {
  // Pixel 20 gives 20.5 / 16 - 0.5 = 0.78125: cells 0 and 1, with weight 0.78125 on the second.
  // Pixel 0 falls before the first centre, so both indices clamp to cell 0 and the weight no
  // longer matters.
  const float f = (static_cast<float>(position) + 0.5f) / kCell - 0.5f;
  const auto low = static_cast<int64_t>(std::floor(f));
  return {std::clamp<int64_t>(low, 0, cells - 1), std::clamp<int64_t>(low + 1, 0, cells - 1),
          f - static_cast<float>(low)};
}

uint16_t scaled(uint16_t sample, float gain) {
  // Clamping comes before the rounding half is added, so the largest value, 65535.5, still
  // truncates to 65535.
  return static_cast<uint16_t>(std::clamp(sample * gain, 0.0f, kSampleLevelMax) + 0.5f);
}

}  // namespace

HighlightShadowAmounts highlight_shadow_amounts(float highlights, float shadows) {
  // Negative settings reverse the effect: highlights of -100 give 1.5, which brightens bright
  // areas, and shadows of -100 give -0.5, which darkens dark ones.
  return {highlights / -100.0f * 0.5f + 1.0f, shadows / 200.0f};
}

int64_t apply_highlight_shadow(const ImageBuffer& image, HighlightShadowAmounts amounts) {
  auto* pixels = static_cast<uint16_t*>(image.data);
  const int64_t width = image.width, height = image.height;
  // An empty image has no cells, and the clamps to `cells - 1` need at least one.
  if (width <= 0 || height <= 0) return 0;
  try {
    const Grid base = smooth(smooth(cell_means(pixels, width, height), 1, 0), 0, 1);
    std::vector<CellSpan> columns(static_cast<size_t>(width));
    // The column spans are the same for every row, so they are worked out once and only read by
    // the bands.
    for (int64_t x = 0; x < width; ++x) columns[static_cast<size_t>(x)] = cell_span(x, base.width);
    for_each_row_band(height, [&](int64_t begin, int64_t end) {
      for (int64_t y = begin; y < end; ++y) {
        const CellSpan row = cell_span(y, base.height);
        const float* top = &base.values[static_cast<size_t>(row.first * base.width)];
        const float* bottom = &base.values[static_cast<size_t>(row.second * base.width)];
        for (int64_t x = 0; x < width; ++x) {
          const CellSpan& column = columns[static_cast<size_t>(x)];
          const float ax = column.weight;
          const float upper = top[column.first] * (1 - ax) + top[column.second] * ax;
          const float lower = bottom[column.first] * (1 - ax) + bottom[column.second] * ax;
          const float smooth_level = upper * (1 - row.weight) + lower * row.weight;
          uint16_t* pixel = pixels + (y * width + x) * 3;
          const float own = luminance(pixel);
          const float d = (own - smooth_level) / kRangeSigma;
          // A pixel 0.1 away from the smoothed level gets a weight of about 0.61, one 0.3 away
          // about 0.01, so it practically keeps its own luminance as base.
          const float w = std::exp(-0.5f * d * d);
          const float b = w * smooth_level + (1 - w) * own;
          // With shadow 0.5 and highlight 1, a base of 0.2 gives 1 + 0.64 = 1.64, and a base of 1
          // leaves the pixel as it is.
          const float gain =
              (1 + 2 * amounts.shadow * (1 - b) * (1 - b)) * (1 - (1 - amounts.highlight) * b * b);
          // One gain for all three channels keeps their ratios, apart from rounding and clipping
          // at the top.
          for (int c = 0; c < 3; ++c) pixel[c] = scaled(pixel[c], gain);
        }
      }
    });
    return 0;
  } catch (const std::bad_alloc&) {
    return kStripBuffersOutOfMemory;
  }
}
