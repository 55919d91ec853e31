#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/dispatch/band_plan.h"

// The frame shared by the band-parallel Bayer drivers. The working area is the plane inside
// the trims, each trim below 3 counted as 2 so that every site has two samples around it. The
// output is that area as packed interleaved 16-bit RGB: pixel (row, col) at
// out[((row - top) * inner_width + (col - left)) * 3 + channel].

// One band's arguments; every band of a call carries the same values but its rows (and, in
// a top-down pass, its columns).
struct demosaic_band_job {
  int32_t width;   // of the CFA plane, also its row length in samples
  int32_t height;  // of the CFA plane
  int32_t inner_width;
  int32_t rows;
  int32_t left;
  int32_t top;
  int32_t band_start_row;
  int32_t band_end_row;  // after the band's last row
  int32_t first_col;
  int32_t col_end;  // after the last column processed
  uint32_t filters;
  // The v3 methods' smoothed and deconvolved float copy of the whole plane, same geometry as
  // the CFA plane; null for methods without one.
  const float* work;
  const uint16_t* cfa;
  uint16_t* out;
  uint16_t white;
};

using demosaic_band_pass = void (*)(const demosaic_band_job* job);

enum class BandPassOrder {
  // Reads only the plane and what earlier passes wrote: the bands run side by side.
  kBands,
  // Works in place from the top down. At a site of row r it writes only that site, and reads
  // row r - 1 as this pass left it and row r + 1 as earlier passes left it, no further than
  // one column away; of row r it reads only the site itself and sites the pass never writes.
  // The frame runs it as one sweep down the whole area would, whatever the thread count.
  kTopDown,
};

struct BandPass {
  demosaic_band_pass run;
  BandPassOrder order;
};

// A trim as the band drivers count it.
int32_t counted_trim(int32_t trim);

// A job spanning the whole working area of a `width` x `height` plane (buffers and white
// level left for the driver to set). Its `rows` or `inner_width` is 0 or less when the trims
// leave nothing.
demosaic_band_job make_band_job(int32_t width, int32_t height, int32_t left_trim,
                                int32_t right_trim, int32_t top_trim, int32_t bottom_trim,
                                uint32_t filters);

// make_band_job with the driver's buffers and white level; nothing when a buffer is missing or
// the trims leave no area.
std::optional<demosaic_band_job> driver_band_job(const uint16_t* cfa, int32_t width,
                                                 int32_t height, uint16_t* out,
                                                 int32_t left_trim, int32_t right_trim,
                                                 int32_t top_trim, int32_t bottom_trim,
                                                 uint32_t filters, uint16_t white);

// The bands of the working area for `threads` processors: at least 32 rows each where the
// area allows, every band after the first starting on an even row; an area of fewer rows
// runs as one band.
std::vector<dispatch::RowBand> demosaic_bands(const demosaic_band_job& area, int threads);

// Runs the passes in order over the bands of `area`, each pass after the previous one has
// finished everywhere. Returns 0, or -1 with nothing written when the area is empty or the
// bands cannot be set up; -1 after a pass has started (memory ran out inside the thread
// pool) means the output is incomplete.
int run_band_passes(const demosaic_band_job& area, int threads, std::span<const BandPass> passes);

// Colours of a 2x2 Bayer working area, read at its first row and column and toggled from
// there: green alternates with the row's other colour, and that colour alternates between
// red and blue from row to row. 0 red, 1 green, 2 blue.
class BayerPhase {
 public:
  explicit BayerPhase(const demosaic_band_job& job);
  bool is_green(int64_t row, int64_t col) const {
    return (((row - top_) ^ (col - left_)) & 1) == green_parity_;
  }
  // The chroma colour of a row: 0 in red rows, 2 in blue rows.
  int chroma(int64_t row) const { return ((row - top_) & 1) ? 2 - first_chroma_ : first_chroma_; }

 private:
  int64_t top_;
  int64_t left_;
  int64_t green_parity_;
  int first_chroma_;
};

// The colour code of (row, col) in a CFA pattern code: 0 red, 1 green, 2 blue, 3 a fourth.
inline int filter_colour(uint32_t filters, int64_t row, int64_t col) {
  return static_cast<int>((filters >> ((((row << 1) & 14) | (col & 1)) << 1)) & 3);
}

// The output pixel of working-area site (row, col).
inline uint16_t* band_output_pixel(const demosaic_band_job& job, int64_t row, int64_t col) {
  return job.out + ((row - job.top) * job.inner_width + (col - job.left)) * 3;
}
