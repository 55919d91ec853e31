/*
 * Reads a map grid and converts pixel positions to fractional grid positions, which Interpolate
 * then splits into two neighbouring points and a weight. Read must have accepted the grid first,
 * since the division by the spacing relies on its checks.
 */
#include "platform/dng/dng_map_grid.h"

#include <algorithm>
#include <cmath>

#include "platform/dng/dng_errors.h"
#include "platform/dng/dng_stream.h"

namespace {

// A grid of one point needs no spacing; otherwise the spacing must be finite and positive.
bool usable_spacing(uint32_t points, double spacing) {
  return points == 1 || (std::isfinite(spacing) && spacing > 0.0);
}

double grid_index(double relative, double origin, double spacing, uint32_t points) {
  // Returns before the division, because the spacing of a single point is not checked and may be
  // 0.
  if (points == 1) return 0.0;
  const double index = (relative - origin) / spacing;
  return std::clamp(index, 0.0, static_cast<double>(points - 1));
}

}  // namespace

void dng_map_grid::Read(dng_stream& stream, const char* what) {
  fPointsV = stream.Get_uint32();
  fPointsH = stream.Get_uint32();
  fSpacingV = stream.Get_real64();
  fSpacingH = stream.Get_real64();
  fOriginV = stream.Get_real64();
  fOriginH = stream.Get_real64();
  if (fPointsV == 0 || fPointsH == 0 || !std::isfinite(fOriginV) || !std::isfinite(fOriginH) ||
      !usable_spacing(fPointsV, fSpacingV) || !usable_spacing(fPointsH, fSpacingH))
    ThrowBadFormat(what);
}

double dng_map_grid::RowIndex(int32_t row, const dng_rect& bounds) const {
  // Row 49 of 100 from top 0 lies at 0.495; with origin 0, spacing 0.25 and 5 points its index is
  // 1.98. `bounds` must not be empty, as its height is the divisor.
  const double relative = (int64_t{row} - bounds.t + 0.5) / static_cast<double>(bounds.H());
  return grid_index(relative, fOriginV, fSpacingV, fPointsV);
}

double dng_map_grid::ColIndex(int64_t col, const dng_rect& bounds) const {
  const double relative = (col - bounds.l + 0.5) / static_cast<double>(bounds.W());
  return grid_index(relative, fOriginH, fSpacingH, fPointsH);
}
