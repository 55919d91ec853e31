#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/dng/dng_map_grid.h"
#include "platform/dng/dng_rect.h"

class dng_stream;

// The DNG ProfileGainTableMap: a grid of map points over the image, each holding a table of
// gains indexed by a weighted mix of the pixel's red, green, blue, smallest and largest
// values. A pixel takes the gain interpolated between the grid points around it and between
// the two table entries around its mix, and every channel is multiplied by it.
class dng_gain_table_map {
 public:
  // Largest number of gains a map may hold, so a hostile tag cannot ask for gigabytes.
  static constexpr uint64_t kMaxGains = uint64_t{1} << 24;

  // Reads the tag's bytes from the stream's position in its byte order; throws the bad-format
  // error for an unusable grid or table and the end-of-file error for data cut short.
  static std::unique_ptr<dng_gain_table_map> GetStream(dng_stream& stream);

  // Runs of `count` pixels of one row starting at (row, col) of an image with `imageBounds`;
  // the mix is multiplied by `weight` and limited to 0..1 before the lookup.
  void Apply(float* r, float* g, float* b, uint32_t count, int32_t row, int32_t col,
             const dng_rect& imageBounds, float weight) const;

 private:
  dng_map_grid fGrid;
  uint32_t fPointsN = 0;
  std::array<float, 5> fInputWeights{};
  std::vector<float> fGains;  // row by row, column by column, table entry by entry
};
