#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "platform/dispatch/band_plan.h"
#include "platform/dispatch/cpu_count.h"
#include "platform/dispatch/parallel_bands.h"
#include "rawdecoder/loaders/vc5_decoder.h"

namespace {

constexpr int kCurveEntries = 4096;
constexpr int32_t kCurveTop = kCurveEntries - 1;
constexpr int32_t kDifferenceZero = 2048;
constexpr int kComponents = 4;  // green, red difference, blue difference, green difference
constexpr int64_t kMinCellRowsPerBand = 16;

struct FormatLayout {
  uint32_t format;
  int depth;
  bool red_first;  // R G1 / G2 B; otherwise G1 B / R G2
};

constexpr FormatLayout kFormats[] = {{kVc5Rggb16, 16, true},
                                     {kVc5Rggb12, 12, true},
                                     {kVc5Rggb14, 14, true},
                                     {kVc5Gbrg12, 12, false},
                                     {kVc5Gbrg14, 14, false}};

int32_t clip(int32_t x) { return std::clamp(x, 0, kCurveTop); }

}  // namespace

const uint16_t* vc5_build_log_curve() {
  static const auto kCurve = [] {
    std::array<uint16_t, kCurveEntries> curve{};
    for (int i = 0; i < kCurveEntries; ++i) {
      const double f = (std::pow(113.0, double(i) / kCurveTop) - 1.0) * 65535.0 / 112.0;
      curve[size_t(i)] = static_cast<uint16_t>(std::min(65535.0f, std::trunc(float(f))));
    }
    return curve;
  }();
  return kCurve.data();
}

int32_t vc5_unpack_bayer(const vc5_unpacked_image* image, const vc5_packed_image* packed,
                         const vc5_parameters*) {
  const auto layout = std::find_if(std::begin(kFormats), std::end(kFormats),
                                   [&](const FormatLayout& f) { return f.format == packed->pixel_format; });
  if (layout == std::end(kFormats)) return status_code(kVc5BadPixelFormat);
  const uint64_t cell_rows = packed->height / 2, cell_columns = packed->width / 2;
  if (cell_rows == 0 || cell_columns == 0) return status_code(kVc5Ok);
  if (image->component_count < kComponents || image->planes == nullptr)
    return status_code(kVc5PlanesMissing);
  for (int k = 0; k < kComponents; ++k) {
    const vc5_component_plane& plane = image->planes[k];
    if (plane.samples == nullptr || plane.width < cell_columns || plane.height < cell_rows ||
        plane.pitch < 2 * uint64_t{plane.width}) {
      return status_code(kVc5PlanesMissing);
    }
  }
  const uint64_t pitch = packed->pitch / sizeof(uint16_t);
  if (packed->buffer == nullptr || pitch < 2 * cell_columns ||
      packed->buffer_size / sizeof(uint16_t) < (2 * cell_rows - 1) * pitch + 2 * cell_columns) {
    return status_code(kVc5PlanesMissing);
  }
  const uint16_t* curve = vc5_build_log_curve();
  const int shift = 16 - layout->depth;
  const bool red_first = layout->red_first;
  const auto at = [&](int k, uint64_t i, uint64_t j) {
    const vc5_component_plane& plane = image->planes[k];
    return int32_t{plane.samples[i * (plane.pitch / sizeof(uint16_t)) + j]};
  };
  const std::vector<dispatch::RowBand> bands =
      dispatch::plan_bands(0, int64_t(cell_rows), dispatch::active_cpu_count(),
                           {.multiple = 1, .min_rows = kMinCellRowsPerBand});
  dispatch::parallel_bands(int64_t(bands.size()), [&](int64_t b) {
    for (int64_t row = bands[size_t(b)].begin; row < bands[size_t(b)].end; ++row) {
      const uint64_t i = uint64_t(row);
      uint16_t* top = packed->buffer + 2 * i * pitch;
      uint16_t* bottom = top + pitch;
      for (uint64_t j = 0; j < cell_columns; ++j) {
        const int32_t g = at(0, i, j), a = at(1, i, j), b2 = at(2, i, j), c = at(3, i, j);
        const uint16_t r = uint16_t(curve[clip(g + 2 * a - 2 * kDifferenceZero)] >> shift);
        const uint16_t bl = uint16_t(curve[clip(g + 2 * b2 - 2 * kDifferenceZero)] >> shift);
        const uint16_t g1 = uint16_t(curve[clip(g + c - kDifferenceZero)] >> shift);
        const uint16_t g2 = uint16_t(curve[clip(g - c + kDifferenceZero)] >> shift);
        if (red_first) {
          top[2 * j] = r, top[2 * j + 1] = g1, bottom[2 * j] = g2, bottom[2 * j + 1] = bl;
        } else {
          top[2 * j] = g1, top[2 * j + 1] = bl, bottom[2 * j] = r, bottom[2 * j + 1] = g2;
        }
      }
    }
  });
  return status_code(kVc5Ok);
}
