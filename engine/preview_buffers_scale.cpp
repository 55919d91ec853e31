/*
 * Resamples interleaved 16-bit RGB one axis at a time. axisTaps turns an axis into a table of
 * source positions and weights, and scale_rgb48_buffer builds one table for the columns and one
 * for the rows before any band starts. A band then makes each destination row in two steps: it
 * sums the weighted source rows into its own float row, as wide as the source, and combines
 * columns of that row into pixels. The bands only read the tables and write separate destination
 * rows, so they need no lock and no order among themselves.
 */
#include "engine/preview_buffers_scale.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "platform/dispatch/band_plan.h"
#include "platform/dispatch/cpu_count.h"
#include "platform/dispatch/parallel_bands.h"

namespace {

constexpr uint64_t kSamplesPerPixel = 3;

// The source positions and weights that make each destination position along one axis.
struct AxisTaps {
  std::vector<uint64_t> first;   // first source position of each destination position
  std::vector<size_t> begin;     // its weights are weights[begin[o] .. begin[o + 1])
  std::vector<float> weights;
};

// Both lengths must be at least 1, since sourceLength - 1 would wrap at 0; the caller turns zeros
// away. The weights of one position add up to 1 apart from rounding, which keeps the brightness.
// Shrinking 5 to 2 has step 2.5: position 0 takes pixels 0, 1, 2 by 0.4, 0.4, 0.2 and position 1
// takes pixels 2, 3, 4 by 0.2, 0.4, 0.4.
AxisTaps axisTaps(uint64_t sourceLength, uint64_t destinationLength) {
  AxisTaps taps;
  taps.first.reserve(destinationLength);
  taps.begin.reserve(destinationLength + 1);
  const double step = static_cast<double>(sourceLength) / static_cast<double>(destinationLength);
  for (uint64_t o = 0; o < destinationLength; ++o) {
    taps.begin.push_back(taps.weights.size());
    if (step > 1.0) {
      // Shrinking: the footprint [o * step, (o + 1) * step), each pixel by its share of it.
      const double from = static_cast<double>(o) * step;
      // Rounding can put the last footprint's end just past the source; the limit keeps the loop
      // below from adding a tap beyond the last pixel.
      const double to = std::min(static_cast<double>(o + 1) * step,
                                 static_cast<double>(sourceLength));
      const uint64_t first = static_cast<uint64_t>(from);
      taps.first.push_back(first);
      for (uint64_t i = first; static_cast<double>(i) < to; ++i) {
        const double covered =
            std::min(to, static_cast<double>(i + 1)) - std::max(from, static_cast<double>(i));
        taps.weights.push_back(static_cast<float>(covered / step));
      }
    } else {
      // Enlarging (or 1:1): linear between the two pixel centres around the position.
      const double at = std::clamp((static_cast<double>(o) + 0.5) * step - 0.5, 0.0,
                                   static_cast<double>(sourceLength - 1));
      // Enlarging 2 to 4 has step 0.5: the positions -0.25, 0.25, 0.75 and 1.25 are clamped to 0,
      // 0.25, 0.75 and 1, so the outer pixels repeat the edge.
      const uint64_t first = static_cast<uint64_t>(at);
      const double fraction = at - static_cast<double>(first);
      taps.first.push_back(first);
      taps.weights.push_back(static_cast<float>(1.0 - fraction));
      // At the last source pixel the clamp has made the fraction 0, so the single weight is 1 and
      // no tap reads past the end.
      if (first + 1 < sourceLength) taps.weights.push_back(static_cast<float>(fraction));
    }
  }
  // The closing entry gives the last position an end as well, as begin[o + 1] is read for each
  // one.
  taps.begin.push_back(taps.weights.size());
  return taps;
}

}  // namespace

void scale_rgb48_buffer(const void* source, uint64_t sourceWidth, uint64_t sourceHeight,
                        uint64_t sourceRowBytes, void* destination, uint64_t destinationWidth,
                        uint64_t destinationHeight, uint64_t destinationRowBytes) {
  if (!source || !destination || sourceWidth == 0 || sourceHeight == 0 || destinationWidth == 0 ||
      destinationHeight == 0)
    return;
  const dispatch::BandRule rule{.min_divisor = 1, .multiple = 1, .min_rows = 8};
  const std::vector<dispatch::RowBand> bands = dispatch::plan_bands(
      0, static_cast<int64_t>(destinationHeight), dispatch::active_cpu_count(), rule);
  // Every work area is had before the first pixel is written: without memory the destination
  // stays as it was.
  AxisTaps columns, rows;
  // One scratch row per band, so bands running together never add into the same floats.
  std::vector<std::vector<float>> sums(bands.size());
  try {
    columns = axisTaps(sourceWidth, destinationWidth);
    rows = axisTaps(sourceHeight, destinationHeight);
    for (std::vector<float>& sum : sums) sum.resize(sourceWidth * kSamplesPerPixel);
  } catch (const std::bad_alloc&) {
    return;
  }
  const auto* in = static_cast<const uint8_t*>(source);
  auto* out = static_cast<uint8_t*>(destination);
  dispatch::parallel_bands(static_cast<int64_t>(bands.size()), [&](int64_t band) {
    std::vector<float>& sum = sums[static_cast<size_t>(band)];
    const dispatch::RowBand& rowBand = bands[static_cast<size_t>(band)];
    for (auto y = static_cast<uint64_t>(rowBand.begin); y < static_cast<uint64_t>(rowBand.end);
         ++y) {
      // The destination row's source rows, weighted, summed across the whole width.
      std::fill(sum.begin(), sum.end(), 0.0f);
      for (size_t t = rows.begin[y]; t < rows.begin[y + 1]; ++t) {
        const float weight = rows.weights[t];
        // The row stride is in bytes, so the offset is added to the byte pointer before the cast.
        const auto* row = reinterpret_cast<const uint16_t*>(
            in + (rows.first[y] + (t - rows.begin[y])) * sourceRowBytes);
        for (uint64_t i = 0; i < sourceWidth * kSamplesPerPixel; ++i)
          sum[i] += weight * static_cast<float>(row[i]);
      }
      auto* target = reinterpret_cast<uint16_t*>(out + y * destinationRowBytes);
      for (uint64_t x = 0; x < destinationWidth; ++x) {
        float pixel[kSamplesPerPixel] = {0.0f, 0.0f, 0.0f};
        const float* at = sum.data() + columns.first[x] * kSamplesPerPixel;
        for (size_t t = columns.begin[x]; t < columns.begin[x + 1]; ++t, at += kSamplesPerPixel) {
          const float weight = columns.weights[t];
          for (uint64_t c = 0; c < kSamplesPerPixel; ++c) pixel[c] += weight * at[c];
        }
        // The cast cuts off the fraction, so adding 0.5 first rounds to nearest: 99.7 becomes 100.
        // The clamp must come before the cast, because 65535.5 would not fit 16 bits.
        for (uint64_t c = 0; c < kSamplesPerPixel; ++c)
          target[x * kSamplesPerPixel + c] =
              static_cast<uint16_t>(std::clamp(pixel[c] + 0.5f, 0.0f, 65535.0f));
      }
    }
  });
}
