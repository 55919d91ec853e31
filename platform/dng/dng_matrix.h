#pragma once

// Small fixed-size linear algebra for the colour model: 3x3 matrices (row by row) and
// 3-vectors of doubles. Singular or non-finite inputs throw dng_error_matrix_math.

struct dng_vector_3 {
  double v[3] = {0, 0, 0};

  dng_vector_3() = default;
  dng_vector_3(double a, double b, double c) : v{a, b, c} {}
  double& operator[](int i) { return v[i]; }
  double operator[](int i) const { return v[i]; }
  double MaxEntry() const;
  double MinEntry() const;
  bool IsFinite() const;
  bool operator==(const dng_vector_3&) const = default;
};

struct dng_matrix_3by3 {
  double m[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};

  dng_matrix_3by3() = default;
  dng_matrix_3by3(double a00, double a01, double a02, double a10, double a11, double a12,
                  double a20, double a21, double a22)
      : m{{a00, a01, a02}, {a10, a11, a12}, {a20, a21, a22}} {}
  static dng_matrix_3by3 Identity();
  static dng_matrix_3by3 Diagonal(const dng_vector_3& d);

  double* operator[](int row) { return m[row]; }
  const double* operator[](int row) const { return m[row]; }
  bool IsFinite() const;
  bool IsZero() const;
  void Scale(double factor);
  bool operator==(const dng_matrix_3by3&) const = default;
};

dng_matrix_3by3 operator*(const dng_matrix_3by3& a, const dng_matrix_3by3& b);
dng_vector_3 operator*(const dng_matrix_3by3& a, const dng_vector_3& x);
// (1 - w) a + w b, element by element.
dng_matrix_3by3 Interpolate(const dng_matrix_3by3& a, const dng_matrix_3by3& b, double w);

// The inverse; throws dng_error_matrix_math when the matrix is singular or not finite.
dng_matrix_3by3 Invert(const dng_matrix_3by3& a);
