/*
 * Derives an average camera-to-sRGB matrix from a table of cameras and adjusts the saturation of
 * camera matrices. Each usable entry is multiplied by sRGB-to-XYZ, balanced by rows, inverted and
 * added to a mean; the small 3x3 helpers below do the arithmetic.
 */
#include "color/raw_camera_model.h"

#include <cmath>

#include "platform/imaging/matrix3.h"

namespace {

// sRGB red, green and blue x, y, then the D65 white x, y.
constexpr double kSrgbPrimariesAndWhite[8] = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290};

// Divides each row by its sum; false when a sum is not a usable divisor.
bool balanceRows(ColorMatrix3& m) {
  // A row 2, 1, 1 becomes 0.5, 0.25, 0.25, so equal inputs of 1 give 1. On failure earlier rows
  // are already divided, so the caller must discard the matrix.
  for (size_t r = 0; r < 3; ++r) {
    const double sum = m[3 * r] + m[3 * r + 1] + m[3 * r + 2];
    if (!std::isfinite(sum) || std::fabs(sum) < 1e-9) return false;
    for (size_t c = 0; c < 3; ++c) m[3 * r + c] /= sum;
  }
  return true;
}

}  // namespace

ColorMatrix3 multiply(const ColorMatrix3& a, const ColorMatrix3& b) {
  ColorMatrix3 out{};
  for (size_t r = 0; r < 3; ++r)
    for (size_t c = 0; c < 3; ++c)
      for (size_t k = 0; k < 3; ++k) out[3 * r + c] += a[3 * r + k] * b[3 * k + c];
  return out;
}

std::optional<ColorMatrix3> invert(const ColorMatrix3& m) {
  // The cofactors are stored already transposed, so dividing by the determinant gives the inverse.
  // Entries 0, 3 and 6 therefore belong to the first row of m.
  const ColorMatrix3 cofactor = {
      m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
      m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
      m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3]};
  const double determinant = m[0] * cofactor[0] + m[1] * cofactor[3] + m[2] * cofactor[6];
  if (!std::isfinite(determinant) || std::fabs(determinant) < 1e-12) return std::nullopt;
  ColorMatrix3 inverse;
  for (size_t i = 0; i < 9; ++i) inverse[i] = cofactor[i] / determinant;
  return inverse;
}

ColorMatrix3 srgbToXyz() {
  double colorants[12];
  create_colorant_matrix_from_primaries(kSrgbPrimariesAndWhite, colorants);
  // The colorants come red, green, blue: they are the matrix's columns.
  ColorMatrix3 m;
  for (size_t primary = 0; primary < 3; ++primary)
    for (size_t row = 0; row < 3; ++row) m[3 * row + primary] = colorants[3 * primary + row];
  return m;
}

std::optional<ColorMatrix3> meanCameraToSrgb(const std::vector<CameraColorEntry>& table) {
  const ColorMatrix3 fromSrgb = srgbToXyz();
  ColorMatrix3 sum{};
  size_t cameras = 0;
  for (const CameraColorEntry& entry : table) {
    if (entry.colors != 3) continue;
    ColorMatrix3 xyzToCamera;
    for (size_t i = 0; i < 9; ++i) xyzToCamera[i] = entry.xyzToCamera[i];
    ColorMatrix3 cameraFromSrgb = multiply(xyzToCamera, fromSrgb);
    if (!balanceRows(cameraFromSrgb)) continue;
    const auto toSrgb = invert(cameraFromSrgb);
    if (!toSrgb) continue;
    for (size_t i = 0; i < 9; ++i) sum[i] += (*toSrgb)[i];
    ++cameras;
  }
  if (cameras == 0) return std::nullopt;
  // Rows summing to 1 still do so after inversion and averaging, so the mean also keeps white at
  // 1, 1, 1.
  for (double& v : sum) v /= static_cast<double>(cameras);
  return sum;
}

ColorMatrix3 scaleGamut(const ColorMatrix3& cameraToXyz, double factor) {
  ColorMatrix3 q;
  for (size_t r = 0; r < 3; ++r)
    for (size_t c = 0; c < 3; ++c)
      q[3 * r + c] = (1 - factor) * cameraToXyz[3 + c] + (r == c ? factor : 0.0);
  return multiply(cameraToXyz, q);
}
