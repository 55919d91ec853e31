#pragma once

#include <cstdint>

#include "platform/dng/dng_pixel_buffer.h"

// Puts decoded 16-bit samples, given in the tile's row order in pieces of any length, into a
// tile's pixel buffer of `rows` rows of `row_samples` samples (BYTE pixels take them clamped to
// 255). Samples past the last row are dropped.
class dng_tile_sample_writer {
 public:
  dng_tile_sample_writer(dng_pixel_buffer& out, uint32_t rows, uint64_t row_samples)
      : fOut(out), fRows(rows), fRowSamples(row_samples) {}

  void Append(const uint16_t* samples, uint64_t count);

 private:
  dng_pixel_buffer& fOut;
  uint32_t fRows;
  uint64_t fRowSamples;
  uint32_t fRow = 0;
  uint64_t fColumn = 0;  // samples of fRow already written
};
