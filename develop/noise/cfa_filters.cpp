/*
 * Works on the raw colour mosaic before it becomes RGB, with three independent passes. The hot and
 * dead pixel pass reads one plane, writes its replacements into another and runs in parallel row
 * bands. The pattern and soft-look passes change the input plane in place on the calling thread,
 * over a region that filter_region works out. Samples are compared or mixed only with others of
 * their own colour class, which is why positions relative to the region's first row and column
 * matter throughout.
 */
#include "develop/noise/cfa_filters.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/dispatch/cpu_count.h"
#include "platform/dispatch/parallel_bands.h"
#include "platform/foundation/status_code.h"
#include "rawdecoder/loaders/loader_frame.h"

namespace {

// Limits in sample units. The dead margin is stored as a negative number, so the dead test mirrors
// the hot one with its signs turned.
struct Thresholds {
  bool hotOn = false, deadOn = false;
  int32_t hot = 65535, hotMargin = 65535, dead = 0, deadMargin = -65535;
};

// Scales the fractions of the chosen level to the white level. With white 16383 and level 2 for
// both tests, hot is 3277, dead is 4915 and the margins are 655 and -655.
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

// Both planes share one stride and one indexing. Two samples must exist on each side of the
// filtered area, since the neighbours are read that far out.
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
      // Green forms a checkerboard, so a step of one row or one column flips the answer, and an
      // even total distance from (top, left) keeps it.
      const bool green = p.firstGreen != (((r - p.top) + (c - p.left)) % 2 != 0);
      const uint16_t* at = p.in + r * p.width + c;
      const int64_t w = p.width;
      std::array<int32_t, 8> q;
      // The first four entries must be the nearest neighbours of the same colour, because the
      // candidate tests below read them before sorting. For green these are the diagonals; red and
      // blue find theirs two samples away along the axes.
      if (green) {
        q = {at[-w - 1], at[-w + 1], at[w - 1], at[w + 1], at[-2], at[2], at[-2 * w], at[2 * w]};
      } else {
        q = {at[-2],         at[2],          at[-2 * w],    at[2 * w],
             at[-2 * w - 2], at[-2 * w + 2], at[2 * w - 2], at[2 * w + 2]};
      }
      const int32_t v = *at;
      const int32_t nearMax = std::max({q[0], q[1], q[2], q[3]});
      const int32_t nearMin = std::min({q[0], q[1], q[2], q[3]});
      // Equality with the brightest near neighbour still counts, so that two adjoining defects of
      // the same value do not hide each other.
      const bool hotCandidate = t.hotOn && v > t.hot && v >= nearMax;
      const bool deadCandidate = t.deadOn && !hotCandidate && v < t.dead && v <= nearMin;
      if (!hotCandidate && !deadCandidate) continue;
      // From here on the positions are ranks: q[0] is the darkest neighbour and q[7] the
      // brightest.
      std::sort(q.begin(), q.end());
      bool replace = false;
      if (hotCandidate) {
        // Finds the brightest neighbour below v, passing over at most two that are as bright or
        // brighter. With three or more of those, k stays -1 and the sample is kept as real detail.
        int32_t k = -1;
        if (q[7] < v)
          k = q[7];
        else if (q[6] < v)
          k = q[6];
        else if (q[5] < v)
          k = q[5];
        // The jump above k must exceed the margin plus twice the spread of the neighbours, so
        // textured areas need a larger jump. With v = 5000, k = 150, q[1] = 110 and margin 655,
        // the limit is 655 + 300 - 220 = 735 and the jump of 4850 passes.
        replace = k >= 0 && t.hotMargin + 2 * k - 2 * q[1] < v - k;
      } else if (v <= p.black) {
        // A dead candidate at or below the black level is replaced without a margin test.
        replace = true;
      } else {
        // The mirrored search needs no check of q[2]: if it is not above v, the difference is not
        // negative and the test below fails. With v = 200, neighbours all 1000 and margin -655,
        // the difference of -800 is below -655 and the sample is replaced.
        const int32_t k = v < q[0] ? q[0] : (v < q[1] ? q[1] : q[2]);
        replace = v - k < t.deadMargin + 2 * k - 2 * q[6];
      }
      if (replace) p.out[r * p.width + c] = static_cast<uint16_t>((q[3] + q[4]) >> 1);
    }
  }
}

}  // namespace

void cfa_hot_dead_filter(_QVImageInfo* info, int32_t hotLevel, int32_t deadLevel) {
  const int64_t width = info->geometry.width, height = info->geometry.height;
  // Trims below two are raised to two, which keeps the reads two rows and columns away inside the
  // plane.
  const int64_t top = std::max(info->geometry.top_trim, 2),
                bottom = std::max(info->geometry.bottom_trim, 2);
  const int64_t left = std::max(info->geometry.left_trim, 2),
                right = std::max(info->geometry.right_trim, 2);
  if (width <= 0 || height <= 0 || info->cfa_pix == nullptr || info->filtered_cfa_pix == nullptr ||
      static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 2 > info->cfa_pix_size) {
    info->error_code = status_code(kLoaderOutputTooSmall);
    return;
  }
  const Thresholds t =
      thresholds(hotLevel, deadLevel, static_cast<double>(info->levels.final_maximum));
  // This comes after the size check, so a plane that is too small reports its error even with both
  // tests off.
  if (!t.hotOn && !t.deadOn) return;
  const int64_t endRow = height - bottom, endColumn = width - right;
  if (endRow <= top || endColumn <= left) return;
  // Two bits a cell, two columns by eight rows, repeating. Row 3, column 1 reads bits 14 and 15.
  // Odd codes are taken as green.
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
                    info->levels.final_black};
  const int64_t rows = endRow - top;
  int64_t band = rows / std::max<int64_t>(dispatch::active_cpu_count(), 1);
  // Keeps bands from getting too thin. With 100 rows on 8 processors the band goes from 12 to 16,
  // giving 6 bands with a step of 16.
  if (band < 17) band = 16;
  const int64_t count = std::max<int64_t>(rows / band, 1);
  const int64_t step = std::max<int64_t>((rows / count) / 2 * 2, 1);
  dispatch::parallel_bands(count, [&](int64_t i) {
    const int64_t begin = top + i * step;
    // The last band takes the remainder: in that example it covers 20 rows, from 80 to 100.
    const int64_t end = i + 1 == count ? endRow : std::min(top + (i + 1) * step, endRow);
    filter_rows(plane, t, begin, end);
  });
}

namespace {

// The active area with a two-sample margin, or nothing when the plane does not hold it.
struct Region {
  int64_t width = 0;                                 // plane row stride
  int64_t top = 0, bottom = 0, left = 0, right = 0;  // [top, bottom) x [left, right)
  bool valid = false;
};

// Each trim is raised to at least two and then reduced by two, so a trim of 10 starts the region
// at 8 and a trim of 0 starts it at 0. The region therefore never leaves the plane.
Region filter_region(const _QVImageInfo& info) {
  Region r;
  const int64_t width = info.geometry.width, height = info.geometry.height;
  if (width <= 0 || height <= 0 || info.cfa_pix == nullptr ||
      static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 2 > info.cfa_pix_size)
    return r;
  r.width = width;
  r.top = std::max(info.geometry.top_trim, 2) - 2;
  r.left = std::max(info.geometry.left_trim, 2) - 2;
  r.bottom = height - std::max(info.geometry.bottom_trim, 2) + 2;
  r.right = width - std::max(info.geometry.right_trim, 2) + 2;
  r.valid = r.bottom > r.top && r.right > r.left;
  return r;
}

uint16_t to_u16(float value) {
  // The negated test sends NaN to 0 as well, which a cast could not handle.
  if (!(value > 0.0f)) return 0;
  if (value >= 65535.0f) return 65535;
  return static_cast<uint16_t>(value + 0.5f);
}

}  // namespace

// Two passes over the rows: the first adds up each row's mean green by phase, the second applies
// the gains. All sums must be complete before a sample changes, since each gain depends on the
// largest.
void cfa_pattern_filter(_QVImageInfo* info, uint16_t white) {
  const Region g = filter_region(*info);
  if (!g.valid) return;
  const int64_t columns = g.right - g.left;
  const int64_t n = columns / 2;
  if (n == 0) return;
  const auto code = [&](int64_t r, int64_t c) {
    return (info->filters >> ((((2 * r) % 16) + (c % 2)) * 2)) & 3;
  };
  const bool firstGreen = code(g.top, g.left) % 2 == 1;
  auto first_green_column = [&](int64_t row) {
    const bool flag = firstGreen == ((row - g.top) % 2 == 0);
    return flag ? g.left : g.left + 1;
  };
  uint16_t* plane = info->cfa_pix;
  uint64_t sums[4] = {0, 0, 0, 0};
  for (int64_t row = g.top; row < g.bottom; ++row) {
    uint32_t sum = 0;
    for (int64_t c = first_green_column(row); c < g.right; c += 2) sum += plane[row * g.width + c];
    // The phase comes from the row number in the plane, not in the region.
    sums[row % 4] += sum / static_cast<uint32_t>(n);
  }
  const float m = static_cast<float>(std::max({sums[0], sums[1], sums[2], sums[3]}));
  constexpr float kGainThreshold = 1.0002442598342896f;
  for (int64_t row = g.top; row < g.bottom; ++row) {
    const uint64_t s = sums[row % 4];
    if (s == 0) continue;  // a phase without green signal has nothing to scale
    const float gain = m / static_cast<float>(s);
    // The brightest phase has a gain of exactly 1 and stops here. Sums of 40000 and 39000 give the
    // weaker phase a gain of about 1.0256, taking a sample of 1000 to 1026.
    if (!(gain > kGainThreshold)) continue;
    for (int64_t c = first_green_column(row); c < g.right; c += 2) {
      uint16_t& v = plane[row * g.width + c];
      v = to_u16(std::clamp(static_cast<float>(v) * gain, 0.0f, static_cast<float>(white)));
    }
  }
}

void cfa_soft_look_filter(_QVImageInfo* info) {
  const Region g = filter_region(*info);
  if (!g.valid) return;
  // Halves are rounded down, so an odd last row or column is not touched.
  const int64_t pr = (g.bottom - g.top) / 2, pc = (g.right - g.left) / 2;
  if (pr == 0 || pc == 0) return;
  // The nine weights add up to 1, so flat areas keep their level. A lone 1000 among zeros becomes
  // 731 and leaves 62 at each side and 5 at each corner.
  constexpr float kCorner = 0.0052416977f, kSide = 0.061916169f, kCentre = 0.73136842f;
  constexpr float kScale = 1.0f / 65535.0f;
  std::vector<float> a(static_cast<size_t>(pr * pc)), b(a.size());
  uint16_t* plane = info->cfa_pix;
  for (int64_t phase = 0; phase < 4; ++phase) {
    const int64_t r0 = g.top + phase / 2, c0 = g.left + phase % 2;
    auto sample = [&](int64_t i, int64_t j) -> uint16_t& {
      return plane[(r0 + 2 * i) * g.width + c0 + 2 * j];
    };
    // The phase is copied out first, so the blur reads only samples it has not yet changed.
    for (int64_t i = 0; i < pr; ++i)
      for (int64_t j = 0; j < pc; ++j) a[i * pc + j] = static_cast<float>(sample(i, j)) * kScale;
    b = a;  // the edges are copied
    for (int64_t i = 1; i + 1 < pr; ++i) {
      for (int64_t j = 1; j + 1 < pc; ++j) {
        const float* up = &a[(i - 1) * pc + j];
        const float* mid = &a[i * pc + j];
        const float* down = &a[(i + 1) * pc + j];
        b[i * pc + j] = kCorner * (up[-1] + up[1] + down[-1] + down[1]) +
                        kSide * (up[0] + down[0] + mid[-1] + mid[1]) + kCentre * mid[0];
      }
    }
    for (int64_t i = 0; i < pr; ++i)
      for (int64_t j = 0; j < pc; ++j) sample(i, j) = to_u16(b[i * pc + j] / kScale);
  }
}
