/*
 * Cuts a run of rows into consecutive bands for parallel work. A BandRule preset describes the
 * family of stages, band_height turns rows and processors into a height, and plan_bands lays out
 * the bands from it.
 */
#include "platform/dispatch/band_plan.h"

#include <algorithm>

namespace dispatch {
namespace {

// Expects a value of at least 0, since % truncates towards zero.
int64_t round_down(int64_t value, int64_t multiple) {
  return multiple > 1 ? value - value % multiple : value;
}

int64_t round_up(int64_t value, int64_t multiple) {
  return multiple > 1 ? round_down(value + multiple - 1, multiple) : value;
}

int64_t band_height(int64_t rows, int64_t cpus, const BandRule& rule) {
  int64_t divisor = std::max({cpus, rule.min_divisor, int64_t{1}});
  if (!rule.fewer_bands_for_min_rows) {
    return std::max(round_down(rows / divisor, rule.multiple), rule.min_rows);
  }
  // The most processors, at most `divisor`, whose share still rounds down to min_rows:
  // round_down(rows / d, multiple) >= min_rows exactly when d <= rows / round_up(min_rows).
  if (rule.min_rows > 0) {
    // With 1000 rows, 8 processors and min_rows 256, 1000 / 256 gives a divisor of 3 and a height
    // of 332. With fewer rows than min_rows the divisor is 1, so the height can fall below the
    // minimum.
    divisor = std::clamp(rows / round_up(rule.min_rows, rule.multiple), int64_t{1}, divisor);
  }
  return round_down(rows / divisor, rule.multiple);
}

}  // namespace

BandRule demosaic_band_rule() {
  return BandRule{.min_divisor = 3,
                  .multiple = 2,
                  .min_rows = 32,
                  .fewer_bands_for_min_rows = false,
                  .overhang = 3,
                  .end_alignment = 2,
                  .short_runs_as_one_band = false};
}

BandRule strip_band_rule() { return BandRule{}; }

BandRule area_task_band_rule(int64_t tile_width) {
  return BandRule{
      .min_divisor = 1, .multiple = 4, .min_rows = tile_width, .fewer_bands_for_min_rows = true};
}

std::vector<RowBand> plan_bands(int64_t first_row, int64_t rows, int64_t cpus,
                                const BandRule& rule) {
  if (rows <= 0) return {};
  const int64_t end = first_row + rows;
  const int64_t height = band_height(rows, cpus, rule);
  // A height of 0 (fewer rows than `multiple` on one processor) would divide by zero.
  const int64_t count = height > 0 ? rows / height : 0;
  if (count <= 1) {
    if (count == 0 && !rule.short_runs_as_one_band) return {};
    return {RowBand{first_row, end}};
  }
  std::vector<RowBand> bands;
  bands.reserve(static_cast<size_t>(count));
  int64_t start = first_row;
  for (int64_t k = 0; k + 1 < count; ++k) {
    // With the demosaic rule, 100 rows from 0 on 4 processors have height 32 and count 3: the
    // stops are 35 rounded up to 36, then 71 rounded up to 72, and the last band is 72 to 100.
    const int64_t stop =
        std::min(round_up(start + height + rule.overhang, rule.end_alignment), end);
    bands.push_back({start, stop});
    start = stop;
  }
  bands.push_back({start, end});
  return bands;
}

}  // namespace dispatch
