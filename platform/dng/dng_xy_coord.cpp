/*
 * Converts between XYZ and xy chromaticities and builds the matrix that adapts colours from one
 * white to another.
 */
#include "platform/dng/dng_xy_coord.h"

#include <algorithm>
#include <cmath>

#include "platform/dng/dng_errors.h"

dng_vector_3 PCStoXYZ() { return {0.9642, 1.0, 0.8249}; }

dng_xy_coord PCStoXY() { return XYZtoXY(PCStoXYZ()); }

// Rounded to four digits, while PCStoXY() gives about (0.34570, 0.35854), so the two do not
// compare equal.
dng_xy_coord D50_xy_coord() { return {0.3457, 0.3585}; }

dng_vector_3 XYtoXYZ(const dng_xy_coord& coord) {
  // Written as a negated comparison so that a NaN y fails as well.
  if (!(coord.y > 0) || !std::isfinite(coord.x) || !std::isfinite(coord.y))
    ThrowException(dng_error_matrix_math, "White point is not a chromaticity");
  return {coord.x / coord.y, 1.0, (1.0 - coord.x - coord.y) / coord.y};
}

dng_xy_coord XYZtoXY(const dng_vector_3& coord) {
  const double sum = coord[0] + coord[1] + coord[2];
  if (!(sum > 0) || !std::isfinite(sum))
    ThrowException(dng_error_matrix_math, "Colour has no chromaticity");
  return {coord[0] / sum, coord[1] / sum};
}

dng_matrix_3by3 MapWhiteMatrix(const dng_xy_coord& white1, const dng_xy_coord& white2) {
  const dng_matrix_3by3 bradford(0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685,
                                 1.0296);
  const dng_vector_3 cone1 = bradford * XYtoXYZ(white1);
  const dng_vector_3 cone2 = bradford * XYtoXYZ(white2);
  // Whites far outside the spectrum locus have tiny or negative cone responses; the gains are
  // kept within a range that adaptation can sensibly mean.
  dng_vector_3 gain;
  for (int i = 0; i < 3; ++i) {
    // Tested before dividing, since two negative responses would give a positive ratio that looks
    // valid.
    if (!(cone1[i] > 0) || !(cone2[i] > 0))
      ThrowException(dng_error_matrix_math, "White point outside the adaptable range");
    gain[i] = std::clamp(cone2[i] / cone1[i], 0.1, 10.0);
  }
  // Applied from right to left: XYZ to cone responses, the gains, then back to XYZ. Equal whites
  // give gains of 1 and so the identity, up to rounding.
  return Invert(bradford) * dng_matrix_3by3::Diagonal(gain) * bradford;
}
