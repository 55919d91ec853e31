/*
 * Implements the 3x3 matrix and 3-vector arithmetic as plain loops over doubles that return new
 * values; Scale alone changes its object in place. Only Invert checks its input and throws, while
 * the other operations pass NaN and infinity through, so callers that need finite results have to
 * ask IsFinite.
 */
#include "platform/dng/dng_matrix.h"

#include <algorithm>
#include <cmath>

#include "platform/dng/dng_errors.h"

// Compares signed values, not magnitudes.
double dng_vector_3::MaxEntry() const { return std::max({v[0], v[1], v[2]}); }
double dng_vector_3::MinEntry() const { return std::min({v[0], v[1], v[2]}); }
bool dng_vector_3::IsFinite() const {
  return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

dng_matrix_3by3 dng_matrix_3by3::Identity() { return Diagonal({1, 1, 1}); }

dng_matrix_3by3 dng_matrix_3by3::Diagonal(const dng_vector_3& d) {
  dng_matrix_3by3 r;
  // The entries off the diagonal keep the 0 that a default matrix starts with.
  for (int i = 0; i < 3; ++i) r.m[i][i] = d[i];
  return r;
}

bool dng_matrix_3by3::IsFinite() const {
  for (const auto& row : m)
    for (double e : row)
      if (!std::isfinite(e)) return false;
  return true;
}

// The comparison is exact: -0.0 counts as zero, while a tiny value or a NaN does not.
bool dng_matrix_3by3::IsZero() const {
  for (const auto& row : m)
    for (double e : row)
      if (e != 0.0) return false;
  return true;
}

void dng_matrix_3by3::Scale(double factor) {
  for (auto& row : m)
    for (double& e : row) e *= factor;
}

// The right-hand matrix acts first: (a * b) * x equals a * (b * x) up to rounding.
dng_matrix_3by3 operator*(const dng_matrix_3by3& a, const dng_matrix_3by3& b) {
  dng_matrix_3by3 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
  return r;
}

dng_vector_3 operator*(const dng_matrix_3by3& a, const dng_vector_3& x) {
  dng_vector_3 r;
  for (int i = 0; i < 3; ++i) r[i] = a.m[i][0] * x[0] + a.m[i][1] * x[1] + a.m[i][2] * x[2];
  return r;
}

// `w` is not clamped, so a value outside 0 to 1 extrapolates.
dng_matrix_3by3 Interpolate(const dng_matrix_3by3& a, const dng_matrix_3by3& b, double w) {
  dng_matrix_3by3 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.m[i][j] = a.m[i][j] * (1.0 - w) + b.m[i][j] * w;
  return r;
}

// Divides the transposed cofactors by the determinant. The three cofactors of the first row serve
// twice: to expand the determinant and as the first column of the result.
dng_matrix_3by3 Invert(const dng_matrix_3by3& a) {
  const auto& m = a.m;
  const double c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
  const double c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
  const double c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
  const double det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
  // Relative to the entries' size, so that a scaled matrix stays invertible.
  double largest = 0;
  for (const auto& row : m)
    for (double e : row) largest = std::max(largest, std::fabs(e));
  // Scaling a matrix by s multiplies both the determinant and the cube of the largest entry by s
  // cubed. A diagonal of 0.001 has determinant 1e-9 against a limit of 1e-21, so it passes.
  if (!a.IsFinite() || !std::isfinite(det) || largest == 0.0 ||
      std::fabs(det) <= 1e-12 * largest * largest * largest)
    ThrowException(dng_error_matrix_math, "Matrix is not invertible");
  dng_matrix_3by3 r(
      c00, m[0][2] * m[2][1] - m[0][1] * m[2][2], m[0][1] * m[1][2] - m[0][2] * m[1][1], c01,
      m[0][0] * m[2][2] - m[0][2] * m[2][0], m[0][2] * m[1][0] - m[0][0] * m[1][2], c02,
      m[0][1] * m[2][0] - m[0][0] * m[2][1], m[0][0] * m[1][1] - m[0][1] * m[1][0]);
  r.Scale(1.0 / det);
  return r;
}
