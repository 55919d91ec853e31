/*
 * Turns a demosaiced diamond upright and cuts the picture out of it. Fixed tables map widths to a
 * picture size and to a window; superccdWindowFor settles the window and checks that its two-pixel
 * margin fits, which cutSuperccdPicture relies on when it widens the window. The cut goes through
 * a temporary buffer: rotation fills the widened area, then smoothing reads that and writes the
 * window alone. Both passes run in row bands, and a band writes only its own rows.
 */
#include "engine/superccd_rotation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <numbers>
#include <vector>

#include "platform/imaging/row_bands.h"

namespace {

// Keyed by the record's width, whereas WindowRow is keyed by the trimmed width. The two must not
// be mixed: 3584 means 3024 x 2016 here but a 2848 x 2136 window there.
struct OutputSizeRow {
  int32_t widths[2];  // the record widths that give the size (0: none)
  SourceSize size;
};

constexpr OutputSizeRow kOutputSizes[] = {
    {{2500, 0}, {2012, 1512}},    {{2524, 0}, {2034, 1524}},    {{3232, 0}, {2592, 1944}},
    {{3583, 3584}, {3024, 2016}}, {{3588, 3592}, {2848, 2136}}, {{4292, 0}, {3456, 2592}},
    {{4796, 0}, {3840, 2880}},    {{7680, 0}, {5504, 3856}},
};

struct WindowRow {
  uint64_t widths[2];  // the trimmed widths that take the window (0: none)
  SuperCcdWindow window;
};

// Windows are top, bottom, left, right with exclusive ends: the first is 2000 - 488 = 1512 high
// and 2254 - 242 = 2012 wide. No row has the 5504 x 3856 size, so superccdWindowFor centres that
// one.
constexpr WindowRow kWindows[] = {
    {{2496, 0}, {488, 2000, 242, 2254}},    {{2520, 0}, {496, 2020, 242, 2276}},
    {{3228, 0}, {642, 2586, 320, 2912}},    {{3579, 3580}, {786, 2802, 278, 3302}},
    {{3584, 3588}, {724, 2860, 368, 3216}}, {{4288, 0}, {852, 3444, 414, 3870}},
    {{4792, 0}, {955, 3835, 476, 4316}},
};

// The smoothing reads two pixels beyond each side of the window.
constexpr uint64_t kSmoothingReach = 2;
// Green differences that choose the smoothing: beyond the first the pixel is smoothed along
// the flatter direction, beyond the second across both.
constexpr int32_t kDirectionalThreshold = 512;
// Both thresholds are exclusive: a difference of exactly 63 keeps the pixel, and exactly 512 still
// smooths across both directions.
constexpr int32_t kCrossThreshold = 63;
constexpr float kUprightSampleCeiling = 65535.0f;

// Catmull-Rom weights of the four samples around fraction t.
void cubicWeights(double t, double (&w)[4]) {
  // The weights sum to 1: t = 0 gives 0, 1, 0, 0 and t = 0.5 gives -0.0625, 0.5625, 0.5625,
  // -0.0625. The negative outer weights can push a result outside the sample range, hence the
  // clamp in rotateRows.
  const double t2 = t * t, t3 = t2 * t;
  w[0] = (-t3 + 2 * t2 - t) / 2;
  w[1] = (3 * t3 - 5 * t2 + 2) / 2;
  w[2] = (-3 * t3 + 4 * t2 + t) / 2;
  w[3] = (t3 - t2) / 2;
}

// Rows [begin, end) of the upright image's `area` (in upright pixels) into `out` (the area's
// size, three samples a pixel). Pixels beyond the diamond's plane count as black.
void rotateRows(const uint16_t* diamond, SourceSize image, const SuperCcdWindow& area,
                 int64_t begin, int64_t end, uint16_t* out) {
  const double c = std::numbers::sqrt2 / 2;  // cos and sin of 45 degrees
  const double cx = static_cast<double>(image.width) / 2;
  const double cy = static_cast<double>(image.height) / 2;
  const auto width = static_cast<int64_t>(image.width);
  const auto height = static_cast<int64_t>(image.height);
  for (int64_t y = begin; y < end; ++y) {
    uint16_t* row = out + static_cast<uint64_t>(y) * area.width() * 3;
    const double dy = static_cast<double>(area.top) + static_cast<double>(y) + 0.5 - cy;
    for (uint64_t x = 0; x < area.width(); ++x) {
      // Adding 0.5 measures from pixel centres; sx and sy take it off again to return to sample
      // indices.
      const double dx = static_cast<double>(area.left + x) + 0.5 - cx;
      // The clockwise turn undone: where in the diamond this upright pixel comes from.
      const double sx = cx + (dx + dy) * c - 0.5;
      const double sy = cy + (dy - dx) * c - 0.5;
      // Coordinates can be negative, so a plain cast would not do: -0.3 must give index -1 and
      // fraction 0.7, not index 0.
      const double fx = std::floor(sx), fy = std::floor(sy);
      double wx[4], wy[4];
      cubicWeights(sx - fx, wx);
      cubicWeights(sy - fy, wy);
      double sum[3] = {0, 0, 0};
      for (int j = 0; j < 4; ++j) {
        const int64_t py = static_cast<int64_t>(fy) - 1 + j;
        if (py < 0 || py >= height) continue;
        const uint16_t* line = diamond + static_cast<uint64_t>(py) * image.width * 3;
        for (int i = 0; i < 4; ++i) {
          const int64_t px = static_cast<int64_t>(fx) - 1 + i;
          // A skipped sample's weight is not shared among the others, so pixels near the plane's
          // edge fade towards black.
          if (px < 0 || px >= width) continue;
          const uint16_t* p = line + static_cast<uint64_t>(px) * 3;
          const double w = wx[i] * wy[j];
          for (int k = 0; k < 3; ++k) sum[k] += w * p[k];
        }
      }
      for (int k = 0; k < 3; ++k)
        row[x * 3 + k] = static_cast<uint16_t>(
            std::nearbyint(std::clamp(static_cast<float>(sum[k]), 0.0f, kUprightSampleCeiling)));
    }
  }
}

}  // namespace

// Zero is refused because it pads the unused second widths and would match the first row.
std::optional<SourceSize> superccdOutputSize(int32_t recordWidth) {
  for (const OutputSizeRow& row : kOutputSizes)
    if (recordWidth != 0 && (row.widths[0] == recordWidth || row.widths[1] == recordWidth))
      return row.size;
  return std::nullopt;
}

std::optional<SuperCcdWindow> superccdCropWindow(uint64_t trimmedWidth) {
  for (const WindowRow& row : kWindows)
    if (trimmedWidth != 0 && (row.widths[0] == trimmedWidth || row.widths[1] == trimmedWidth))
      return row.window;
  return std::nullopt;
}

std::optional<SuperCcdWindow> superccdWindowFor(uint64_t trimmedWidth, SourceSize image,
                                                  SourceSize output) {
  std::optional<SuperCcdWindow> window = superccdCropWindow(trimmedWidth);
  // Only a missing window or one of another size is replaced by a centred one; a tabled window
  // that does not fit gives none.
  if (!window || window->width() != output.width || window->height() != output.height) {
    // Must precede the subtractions, which are unsigned and would wrap.
    if (output.width > image.width || output.height > image.height) return std::nullopt;
    const uint64_t top = (image.height - output.height) / 2;
    const uint64_t left = (image.width - output.width) / 2;
    window = SuperCcdWindow{top, top + output.height, left, left + output.width};
  }
  // Centring therefore needs four spare pixels each way: with 4, top is 2 and bottom + 2 equals
  // the height; with 3, top is 1 and there is no window.
  if (window->top < kSmoothingReach || window->left < kSmoothingReach ||
      window->bottom + kSmoothingReach > image.height ||
      window->right + kSmoothingReach > image.width)
    return std::nullopt;
  return window;
}

void rotateSuperccdArea(const uint16_t* diamond, SourceSize image, const SuperCcdWindow& area,
                          uint16_t* upright) {
  for_each_row_band(static_cast<int64_t>(area.height()), [&](int64_t begin, int64_t end) {
    rotateRows(diamond, image, area, begin, end, upright);
  });
}

void smoothSuperccdWindow(const uint16_t* upright, SourceSize window, uint16_t* output) {
  const uint64_t stride = (window.width + 2 * kSmoothingReach) * 3;
  for_each_row_band(static_cast<int64_t>(window.height), [&](int64_t begin, int64_t end) {
    for (int64_t y = begin; y < end; ++y) {
      const uint16_t* centre =
          upright + (static_cast<uint64_t>(y) + kSmoothingReach) * stride + kSmoothingReach * 3;
      uint16_t* out = output + static_cast<uint64_t>(y) * window.width * 3;
      for (uint64_t x = 0; x < window.width; ++x, centre += 3, out += 3) {
        const uint16_t* left = centre - 3;
        const uint16_t* right = centre + 3;
        const uint16_t* up = centre - stride;
        const uint16_t* down = centre + stride;
        const uint16_t* left2 = left - 3;
        const uint16_t* right2 = right + 3;
        const uint16_t* up2 = up - stride;
        const uint16_t* down2 = down + stride;
        // Green alone decides for all three channels. With left 1000, right 1100, up 1000 and down
        // 1800, slope is 100 - 800 = -700, so the pixel is smoothed along the row.
        const int32_t across = std::abs(int32_t{right[1]} - int32_t{left[1]});
        const int32_t along = std::abs(int32_t{down[1]} - int32_t{up[1]});
        const int32_t slope = across - along;
        for (int k = 0; k < 3; ++k) {
          const uint32_t c = centre[k];
          uint32_t v = c;
          if (slope < -kDirectionalThreshold) {
            // Weights 1, 2, 2, 2, 1 add up to 8, so the shift restores the scale, rounding down;
            // the sum stays within 32 bits.
            v = ((c + left[k] + right[k]) * 2 + left2[k] + right2[k]) >> 3;
          } else if (slope > kDirectionalThreshold) {
            v = ((c + up[k] + down[k]) * 2 + up2[k] + down2[k]) >> 3;
          } else if (std::abs(slope) > kCrossThreshold) {
            v = (up[k] + down[k] + left[k] + right[k] + 4 * c) >> 3;
          }
          out[k] = static_cast<uint16_t>(v);
        }
      }
    }
  });
}

bool cutSuperccdPicture(const uint16_t* diamond, SourceSize image, const SuperCcdWindow& window,
                          uint16_t* output) {
  const SuperCcdWindow area{window.top - kSmoothingReach, window.bottom + kSmoothingReach,
                            window.left - kSmoothingReach, window.right + kSmoothingReach};
  std::vector<uint16_t> upright;
  try {
    upright.resize(area.width() * area.height() * 3);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Smoothing needs the whole rotated area first, and a separate output so that it reads only
  // unsmoothed neighbours.
  rotateSuperccdArea(diamond, image, area, upright.data());
  smoothSuperccdWindow(upright.data(), {window.width(), window.height()}, output);
  return true;
}
