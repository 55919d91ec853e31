/*
 * Turns a raw plane into floats and evens out the four 2x2 position levels in two passes over the
 * rows. The first pass normalises each sample; the means are then measured inside the trims, and
 * the second pass applies the resulting gains to the whole plane, borders included. Gains are
 * indexed by plane row and column parity, so the measured area has to start on an even row and
 * column.
 */
#include "demosaic/mono_phases.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/imaging/row_bands.h"

namespace {

// The even length of a phase-mean span of `length` samples starting `start` (even) samples
// into the plane, so that it ends on a multiple of four; cut to `limit` samples in all.
int64_t phase_span(int64_t length, int64_t start, int64_t limit) {
  const int64_t rest = (length + start) % 4;
  // With length 18 and start 4 the remainder is 2, so the span becomes 16 and ends at 20.
  int64_t span = rest == 0 ? length : length + rest - 4;
  // The length is counted from the trim itself but the start may lie past it, so the span can
  // overrun the plane: height 22 with top trim 2 gives start 4 and span 20, cut here to 18.
  span = std::min(span, limit - start);
  // The cut can leave an odd count, and a start beyond the plane a negative one.
  return std::max<int64_t>(span & ~int64_t{1}, 0);
}

}  // namespace

MonoPhaseMeans mono_phase_means(const OwnedFloatPlane& plane, int left_trim, int right_trim,
                                int top_trim, int bottom_trim) {
  // A trim of 2 becomes 4; an odd trim also comes out even, which keeps parities aligned with the
  // plane.
  const int64_t top = int64_t{top_trim} + top_trim % 4;
  const int64_t left = int64_t{left_trim} + left_trim % 4;
  const int64_t rows = phase_span(plane.height - top_trim - bottom_trim, top, plane.height);
  const int64_t cols = phase_span(plane.width - left_trim - right_trim, left, plane.width);
  MonoPhaseMeans means{};
  // Zero means lead to gains of 1.
  if (rows <= 0 || cols <= 0) return means;
  // Per row pair first, then over the pairs in order, so the sum does not depend on the bands.
  const int64_t pairs = rows / 2;
  std::vector<double> pair_means(size_t(pairs) * 4);
  for_each_row_band(pairs, [&](int64_t begin, int64_t end) {
    for (int64_t pair = begin; pair < end; ++pair) {
      for (int64_t half = 0; half < 2; ++half) {
        const float* row = plane.values.data() + (top + 2 * pair + half) * plane.width + left;
        double sums[2] = {0.0, 0.0};
        for (int64_t x = 0; x < cols; ++x) sums[x & 1] += row[x];
        for (int64_t parity = 0; parity < 2; ++parity) {
          // The column count is even and positive, so both parities have exactly cols / 2 samples.
          pair_means[size_t(pair * 4 + half * 2 + parity)] = sums[parity] / double(cols / 2);
        }
      }
    }
  });
  for (int position = 0; position < 4; ++position) {
    double sum = 0.0;
    for (int64_t pair = 0; pair < pairs; ++pair) sum += pair_means[size_t(pair * 4 + position)];
    // The area starts on an even row and column, so its positions are the plane's.
    means.at[position / 2][position % 2] = static_cast<float>(sum / double(pairs));
  }
  return means;
}

MonoPhaseMeans mono_phase_gains(const MonoPhaseMeans& means, uint32_t filters) {
  const float p00 = means.at[0][0];
  const float p01 = means.at[0][1];
  const float p10 = means.at[1][0];
  const float p11 = means.at[1][1];
  // The reference comes from the row whose two means lie closer together, row 0 on a tie; bit 0 of
  // filters picks the diagonal. Means 0.50, 0.52 over 0.40, 0.50 with the bit set give p00, and
  // p10 gets gain 1.25.
  const bool second_row_differs = std::fabs(p11 - p10) >= std::fabs(p00 - p01);
  const float reference =
      (filters & 1) ? (second_row_differs ? p00 : p11) : (second_row_differs ? p01 : p10);
  MonoPhaseMeans gains{};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 2; ++x) {
      const float mean = means.at[y][x];
      gains.at[y][x] = reference > 0.0f && mean > 0.0f ? reference / mean : 1.0f;
    }
  }
  return gains;
}

OwnedFloatPlane equalise_mono_phases(const uint16_t* cfa, int width, int height, int left_trim,
                                int right_trim, int top_trim, int bottom_trim, uint32_t filters,
                                uint16_t white, int black) {
  OwnedFloatPlane plane(width, height);
  const float scale = 1.0f / static_cast<float>(std::max<uint16_t>(white, 1));
  const float offset = -static_cast<float>(black) * scale;
  for_each_row_band(height, [&](int64_t begin, int64_t end) {
    for (int64_t i = begin * width; i < end * width; ++i) {
      // Left unclipped, so samples below black enter the means as negative values.
      plane.values[size_t(i)] = cfa[i] * scale + offset;
    }
  });
  const MonoPhaseMeans gains = mono_phase_gains(
      mono_phase_means(plane, left_trim, right_trim, top_trim, bottom_trim), filters);
  for_each_row_band(height, [&](int64_t begin, int64_t end) {
    for (int64_t y = begin; y < end; ++y) {
      float* row = plane.data() + y * width;
      for (int64_t x = 0; x < width; ++x) {
        row[x] = std::clamp(row[x] * gains.at[y & 1][x & 1], kMonoFloor, 1.0f);
      }
    }
  });
  return plane;
}
