#pragma once

#include <cstdint>

#include "platform/dng/dng_rect.h"

class dng_stream;

// A grid of map points laid over an image at relative positions (0 at the top or left edge, 1
// at the bottom or right edge), as gain maps store it: points down and across, the spacing and
// the origin of each direction.
struct dng_map_grid {
  uint32_t fPointsV = 0;
  uint32_t fPointsH = 0;
  double fSpacingV = 0.0;
  double fSpacingH = 0.0;
  double fOriginV = 0.0;
  double fOriginH = 0.0;

  // Reads the six fields in that order; throws the bad-format error (with `what`) for a grid
  // without points, an origin that is not finite, or a spacing that is not finite and
  // positive where there is more than one point.
  void Read(dng_stream& stream, const char* what);

  // The fractional grid row and column of the centre of pixel (row, col) of an image with
  // `bounds`; the nearest edge point beyond the grid.
  double RowIndex(int32_t row, const dng_rect& bounds) const;
  double ColIndex(int64_t col, const dng_rect& bounds) const;

  // Bilinear interpolation of at(gridRow, gridCol) around a fractional position.
  template <class At>
  double Interpolate(double rowIndex, double colIndex, At at) const {
    const auto r0 = static_cast<uint32_t>(rowIndex);
    const auto c0 = static_cast<uint32_t>(colIndex);
    const uint32_t r1 = r0 + 1 < fPointsV ? r0 + 1 : fPointsV - 1;
    const uint32_t c1 = c0 + 1 < fPointsH ? c0 + 1 : fPointsH - 1;
    const double fr = rowIndex - r0;
    const double fc = colIndex - c0;
    const double top = at(r0, c0) + (at(r0, c1) - at(r0, c0)) * fc;
    const double bottom = at(r1, c0) + (at(r1, c1) - at(r1, c0)) * fc;
    return top + (bottom - top) * fr;
  }
};
