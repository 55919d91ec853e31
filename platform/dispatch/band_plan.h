#pragma once

#include <cstdint>
#include <vector>

namespace dispatch {

// Rows [begin, end) of one band; bands of a plan follow one another without gaps.
struct RowBand {
  int64_t begin = 0;
  int64_t end = 0;
  int64_t rows() const { return end - begin; }
  bool operator==(const RowBand&) const = default;
};

// How a family of parallel stages cuts its rows into bands. The height is
// rows / max(cpus, min_divisor), rounded down to `multiple`, and never below `min_rows`:
// either raised to it, or (when `fewer_bands_for_min_rows`) kept by dividing by fewer
// processors, down to one. The count is rows / height; the last band takes the remainder.
struct BandRule {
  int64_t min_divisor = 1;
  int64_t multiple = 2;
  int64_t min_rows = 16;
  bool fewer_bands_for_min_rows = false;
  // Every band but the last ends `overhang` rows further on, at the next multiple of
  // `end_alignment` (an absolute row number), capped at the end of the rows; bands after a
  // capped one come out empty.
  int64_t overhang = 0;
  int64_t end_alignment = 1;
  // Fewer rows than one band: one band of all of them, or (false) no band at all.
  bool short_runs_as_one_band = true;
};

// Bayer demosaic passes: at least 32 rows, a divisor of at least 3, bands reaching 3 or 4
// rows past their share to end on an even row; fewer than 32 rows give no band.
BandRule demosaic_band_rule();

// Strip-parallel buffer conversions over the physical processor count: even heights of at
// least 16 rows.
BandRule strip_band_rule();

// DNG area tasks: heights a multiple of 4 and, while more than one processor is used, at
// least one tile width.
BandRule area_task_band_rule(int64_t tile_width);

// The bands of rows [first_row, first_row + rows) for `cpus` processors (below 1 counts as 1).
std::vector<RowBand> plan_bands(int64_t first_row, int64_t rows, int64_t cpus,
                                const BandRule& rule);

}  // namespace dispatch
