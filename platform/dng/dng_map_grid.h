#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

// Grids of map points laid over an image at relative positions (0 at the top or left edge, 1
// at the bottom or right edge), as gain maps use them.

// A grid of one point needs no spacing; otherwise the spacing must be finite and positive.
inline bool usable_spacing(uint32_t points, double spacing) {
  return points == 1 || (std::isfinite(spacing) && spacing > 0.0);
}

// Position `relative` on a grid of `points` points: a fractional index inside the grid, the
// nearest edge point beyond it.
inline double grid_index(double relative, double origin, double spacing, uint32_t points) {
  if (points == 1) return 0.0;
  const double index = (relative - origin) / spacing;
  return std::clamp(index, 0.0, static_cast<double>(points - 1));
}
