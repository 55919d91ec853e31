/*
 * Finds mosaic samples that stand out from their same-colour neighbours and writes a replacement
 * for each. cfa_hot_dead_filter turns the levels into thresholds, keeps to the area inside the
 * trims and cuts its rows into bands, and filter_rows tests every sample of a band. Only
 * replacements are written, so a caller that wants a whole plane must fill the output beforehand.
 */
#include "engine/cfa_filters.h"

#include <algorithm>
#include <array>

#include "platform/dispatch/cpu_count.h"
#include "platform/dispatch/parallel_bands.h"

namespace {

struct Thresholds {
  bool hotOn = false, deadOn = false;
  int32_t hot = 65535, hotMargin = 65535, dead = 0, deadMargin = -65535;
};

// Thresholds scale with the white level: at level 0 and white 16383, a hot sample must exceed 1638
// and the margin is 163. A level outside 0 to 6 leaves its test off.
Thresholds thresholds(int32_t hotLevel, int32_t deadLevel, double white) {
  static constexpr double kHot[] = {0.1, 0.1, 0.2, 0.4, 0.8, 0.8, 0.8};
  static constexpr double kDead[] = {0.5, 0.4, 0.3, 0.2, 0.2, 0.2, 0.2};
  static constexpr double kMargin[] = {0.01, 0.02, 0.04, 0.06, 0.08, 0.1, 0.15};
  auto nearest = [](double x) { return static_cast<int32_t>(static_cast<uint16_t>(x + 0.5)); };
  Thresholds t;
  if (hotLevel >= 0 && hotLevel <= 6) {
    t.hotOn = true;
    t.hot = nearest(kHot[hotLevel] * white);
    t.hotMargin = static_cast<int32_t>(kMargin[hotLevel] * white);
  }
  if (deadLevel >= 0 && deadLevel <= 6) {
    t.deadOn = true;
    t.dead = nearest(kDead[deadLevel] * white);
    t.deadMargin = static_cast<int32_t>(-kMargin[deadLevel] * white);
  }
  return t;
}

struct Plane {
  const uint16_t* in;
  uint16_t* out;
  int64_t width;
  int64_t left, right;  // columns [left, right)
  int64_t top;
  bool firstGreen;  // the colour of (top, left)
  int32_t black;
};

void filter_rows(const Plane& p, const Thresholds& t, int64_t begin, int64_t end) {
  for (int64_t r = begin; r < end; ++r) {
    for (int64_t c = p.left; c < p.right; ++c) {
      // Green fills every other sample like a chessboard, so the parity of the distance from (top,
      // left) decides the colour.
      const bool green = p.firstGreen != (((r - p.top) + (c - p.left)) % 2 != 0);
      const uint16_t* at = p.in + r * p.width + c;
      const int64_t w = p.width;
      std::array<int32_t, 8> q;
      if (green) {
        // The four nearest neighbours come first, because nearMax and nearMin read q[0] to q[3]
        // before the sort.
        q = {at[-w - 1], at[-w + 1], at[w - 1], at[w + 1], at[-2], at[2], at[-2 * w], at[2 * w]};
      } else {
        q = {at[-2],         at[2],          at[-2 * w],    at[2 * w],
             at[-2 * w - 2], at[-2 * w + 2], at[2 * w - 2], at[2 * w + 2]};
      }
      const int32_t v = *at;
      const int32_t nearMax = std::max({q[0], q[1], q[2], q[3]});
      const int32_t nearMin = std::min({q[0], q[1], q[2], q[3]});
      const bool hotCandidate = t.hotOn && v > t.hot && v >= nearMax;
      const bool deadCandidate = t.deadOn && !hotCandidate && v < t.dead && v <= nearMin;
      if (!hotCandidate && !deadCandidate) continue;
      std::sort(q.begin(), q.end());
      bool replace = false;
      if (hotCandidate) {
        // k is the highest of the top three neighbours still below v, so up to two equally bright
        // ones do not hide a hot sample. The spread k - q[1] raises the bar in textured areas:
        // with margin 163, k 1000 and q[1] 900, v must exceed k by more than 363.
        int32_t k = -1;
        if (q[7] < v)
          k = q[7];
        else if (q[6] < v)
          k = q[6];
        else if (q[5] < v)
          k = q[5];
        replace = k >= 0 && t.hotMargin + 2 * k - 2 * q[1] < v - k;
      } else if (v <= p.black) {
        // At or below black no margin is needed.
        replace = true;
      } else {
        // The mirror of the hot test: with margin -163, k 1000 and q[6] 1100, v must be below 637.
        const int32_t k = v < q[0] ? q[0] : (v < q[1] ? q[1] : q[2]);
        replace = v - k < t.deadMargin + 2 * k - 2 * q[6];
      }
      if (replace) p.out[r * p.width + c] = static_cast<uint16_t>((q[3] + q[4]) >> 1);
    }
  }
}

}  // namespace

void cfa_hot_dead_filter(_QVImageInfo* info, int32_t hotLevel, int32_t deadLevel) {
  const int64_t width = info->width, height = info->height;
  // Neighbours are read up to two rows and columns away, so at least 2 are kept clear on each
  // side.
  const int64_t top = std::max(info->top_trim, 2), bottom = std::max(info->bottom_trim, 2);
  const int64_t left = std::max(info->left_trim, 2), right = std::max(info->right_trim, 2);
  if (width <= 0 || height <= 0 || info->cfa_pix == nullptr || info->filtered_cfa_pix == nullptr ||
      static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 2 > info->cfa_pix_size) {
    info->error_code = -1;
    return;
  }
  const Thresholds t = thresholds(hotLevel, deadLevel, static_cast<double>(info->final_maximum));
  if (!t.hotOn && !t.deadOn) return;
  const int64_t endRow = height - bottom, endColumn = width - right;
  if (endRow <= top || endColumn <= left) return;
  // Two bits per cell, in a pattern of 8 rows by 2 columns: row 1, column 1 reads bits 6 and 7.
  // Codes 1 and 3 both count as green.
  const auto code = [&](int64_t r, int64_t c) {
    return (info->filters >> ((((2 * r) % 16) + (c % 2)) * 2)) & 3;
  };
  const Plane plane{info->cfa_pix,
                    info->filtered_cfa_pix,
                    width,
                    left,
                    endColumn,
                    top,
                    code(top, left) % 2 == 1,
                    info->final_black};
  const int64_t rows = endRow - top;
  int64_t band = rows / std::max<int64_t>(dispatch::active_cpu_count(), 1);
  if (band < 17) band = 16;
  const int64_t count = std::max<int64_t>(rows / band, 1);
  // Steps are rounded down to even and the last band takes the rest: 1000 rows on 12 processors
  // give eleven bands of 82 and one of 98.
  const int64_t step = std::max<int64_t>((rows / count) / 2 * 2, 1);
  dispatch::parallel_bands(count, [&](int64_t i) {
    const int64_t begin = top + i * step;
    const int64_t end = i + 1 == count ? endRow : std::min(top + (i + 1) * step, endRow);
    filter_rows(plane, t, begin, end);
  });
}
