#pragma once

#include <cstdint>
#include <vector>

#include "platform/imaging/image_buffer.h"
#include "platform/imaging/resample_codes.h"

// Edge-preserving smoothing of one float plane on a bilateral grid (two spatial axes and one
// value axis), in overlapping tiles. `sigma_s` is the spatial scale in pixels, `sigma_r` the
// range scale in the plane's value units; both must be above 0. Planes may have padded rows;
// the output may be the input (or the guide). The tiles are fixed by the plane and the scales
// alone, so the result is the same however many workers run.

inline constexpr int kBilateralGridFailed = status_code(kResampleMemoryError);

// The own area of one tile and the border read around it.
struct FilterTile {
  uint64_t x = 0;
  uint64_t y = 0;
  uint64_t width = 0;
  uint64_t height = 0;
  uint64_t margin = 0;
  bool operator==(const FilterTile&) const = default;
};

// Margin read around each tile for a spatial scale: the smallest even number above
// 3 x round(sigma_s), at least 4.
uint64_t bilateral_margin(float sigma_s);

// Tiles covering a width x height plane column by column; empty for an empty plane.
std::vector<FilterTile> plan_filter_tiles(uint64_t width, uint64_t height, uint64_t margin,
                                          uint64_t budget);

// Returns 0, or kBilateralGridFailed (bad planes or scales, or memory; output untouched).
int bilateral_grid_filter(const ImageBuffer& plane, const ImageBuffer& output, float sigma_s,
                          float sigma_r);

// The same with the value axis taken from `guide`, whose edges the result keeps.
int bilateral_grid_filter_joint(const ImageBuffer& plane, const ImageBuffer& guide,
                                const ImageBuffer& output, float sigma_s, float sigma_r);
