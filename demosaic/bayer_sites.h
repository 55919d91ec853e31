#pragma once

#include <algorithm>
#include <cstdint>

#include "demosaic/band_driver.h"

// Helpers the Bayer passes share for visiting sites and storing what they compute.

// A computed value is clamped to 0 .. hi and truncated toward zero; NaN stores 0.
inline uint16_t store_clamped(float value, float hi) {
  // One conversion after the selects keeps loops over it vectorisable; NaN stores as 0.
  const float kept = value > 0.0f ? (value < hi ? value : hi) : 0.0f;
  return static_cast<uint16_t>(kept);
}

// A convex mix of stored values needs no clamp to the white level, only truncation.
inline uint16_t store_mix(float value) { return store_clamped(value, 65535.0f); }

// The first column of a row at or after `col` whose site is (or is not) green.
inline int64_t first_site(const BayerPhase& phase, int64_t row, int64_t col, bool green) {
  return phase.is_green(row, col) == green ? col : col + 1;
}

// The first row of the band a full-band pass visits.
inline int64_t first_band_row(const demosaic_band_job& job) {
  return std::max(job.band_start_row, job.top);
}

// The band's share of the inner area, two sites clear of every edge of the working area:
// where the refinement passes work.
struct InnerSpan {
  int64_t row_begin, row_end, col_begin, col_end;
};

inline InnerSpan inner_span(const demosaic_band_job& job) {
  return {std::max<int64_t>(job.band_start_row, int64_t{job.top} + 2),
          std::min<int64_t>(job.band_end_row, int64_t{job.top} + job.rows - 2),
          std::max<int64_t>(job.first_col, int64_t{job.left} + 2),
          std::min<int64_t>(job.col_end, int64_t{job.left} + job.inner_width - 2)};
}

// Whether a site lies at least two positions inside the working area on every side (the last
// bound inclusive): where the chroma passes use their weighted formulas.
inline bool is_interior(const demosaic_band_job& job, int64_t row, int64_t col) {
  return row >= job.top + 2 && row <= int64_t{job.top} + job.rows - 2 && col >= job.left + 2 &&
         col <= int64_t{job.left} + job.inner_width - 2;
}

// A small term that keeps the weights finite on 16-bit differences.
inline float eps_w(const demosaic_band_job& job) { return static_cast<float>(job.white) / 2048.0f; }

// Samples from one output row to the next.
inline int64_t output_stride(const demosaic_band_job& job) { return int64_t{job.inner_width} * 3; }
