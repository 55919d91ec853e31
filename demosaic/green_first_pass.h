#pragma once

#include <cstdint>
#include <type_traits>

#include "demosaic/bayer_sites.h"

// The frame of the first green passes, over every site of the band: a green site's sample
// becomes its green; a red or blue site keeps its sample in its own channel and gets
// `estimate(p, row, col)` as green, where p points at the site's sample in the plane. An
// estimate given as float is clamped to the white level and truncated; one given as uint16_t
// is stored as it is.
template <class Estimate>
void run_green_first_pass(const demosaic_band_job& job, Estimate estimate) {
  const BayerPhase phase(job);
  const float white = job.white;
  for (int64_t row = first_band_row(job); row < job.band_end_row; ++row) {
    const uint16_t* line = job.cfa + row * job.width;
    const int chroma = phase.chroma(row);
    uint16_t* px = band_output_pixel(job, row, job.first_col);
    for (int64_t col = job.first_col; col < job.col_end; ++col, px += 3) {
      if (phase.is_green(row, col)) {
        px[1] = line[col];
        continue;
      }
      px[chroma] = line[col];
      const auto value = estimate(line + col, row, col);
      if constexpr (std::is_same_v<decltype(value), const uint16_t>) {
        px[1] = value;
      } else {
        px[1] = store_clamped(value, white);
      }
    }
  }
}
