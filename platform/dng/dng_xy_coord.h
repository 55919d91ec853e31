#pragma once

#include "platform/dng/dng_matrix.h"

// CIE xy chromaticities and the white-point helpers of the colour model. The profile
// connection space is CIE XYZ with the D50 white of ICC profiles.

struct dng_xy_coord {
  double x = 0;
  double y = 0;
  bool IsValid() const { return x > 0 && y > 0; }
};

// The white of the profile connection space: XYZ (0.9642, 1, 0.8249) and its xy.
dng_vector_3 PCStoXYZ();
dng_xy_coord PCStoXY();
dng_xy_coord D50_xy_coord();

// xy to XYZ with Y = 1; y <= 0 throws dng_error_matrix_math.
dng_vector_3 XYtoXYZ(const dng_xy_coord& coord);
// XYZ to xy; a non-positive sum throws dng_error_matrix_math.
dng_xy_coord XYZtoXY(const dng_vector_3& coord);

// The Bradford adaptation (column vectors) that takes XYZ under white1 to XYZ under white2.
dng_matrix_3by3 MapWhiteMatrix(const dng_xy_coord& white1, const dng_xy_coord& white2);
