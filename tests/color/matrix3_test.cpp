/*
 * Checks the 3x3 float matrix helpers and the colorant calculation against hand-worked values and
 * properties that must hold. Matrices are row-major arrays of nine. Saturation and hue matrices
 * are applied to row vectors, while chromatic adaptation is applied to column vectors, so the
 * index patterns in the checks differ on purpose. Several helpers work in place, which is why
 * inputs are copied afresh before such calls.
 */
#include "platform/imaging/matrix3.h"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

namespace {

constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// A tolerance of 0 asks for exact equality, which several callers rely on.
void expect_near(const float* actual, const float* expected, float tolerance) {
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(actual[k], expected[k], tolerance) << "element " << k;
}

// The first argument is the right-hand factor: out = b * a. The first element is b's first row
// times a's first column, 2*1 + 0*4 + 1*7 = 9.
TEST(Matrix3, MultiplyIsBTimesAAndAllowsAliasing) {
  const float a[9] = {1, 2, 3, 4, 5, 6, 7, 8, 10};
  const float b[9] = {2, 0, 1, -1, 3, 0, 0.5f, 1, 1};
  float expected[9];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      expected[3 * i + j] = b[3 * i] * a[j] + b[3 * i + 1] * a[3 + j] + b[3 * i + 2] * a[6 + j];
    }
  }
  float out[9];
  mat3_multiply(a, b, out);
  expect_near(out, expected, 0);
  EXPECT_FLOAT_EQ(out[0], 2 * 1 + 0 * 4 + 1 * 7);

  float into_a[9], into_b[9];
  std::copy(a, a + 9, into_a);
  std::copy(b, b + 9, into_b);
  // The output may be either operand. Writing elements before all inputs were read would spoil the
  // later ones.
  mat3_multiply(into_a, b, into_a);
  mat3_multiply(a, into_b, into_b);
  expect_near(into_a, expected, 0);
  expect_near(into_b, expected, 0);
}

TEST(Matrix3, ScaleColumns) {
  float m[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  mat3_scale_columns(m, 1, 1, 1);
  const float same[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  expect_near(m, same, 0);
  // The first factor touches elements 0, 3 and 6, so 1, 4, 7 become 2, 8, 14.
  mat3_scale_columns(m, 2, 1, 1);
  const float doubled[9] = {2, 2, 3, 8, 5, 6, 14, 8, 9};
  expect_near(m, doubled, 0);
}

TEST(Matrix3, SaturationKeepsLuminanceAndGreysAtZero) {
  const float m0[9] = {1.2f, -0.1f, 0.05f, 0.3f, 0.9f, -0.2f, 0.0f, 0.1f, 1.1f};
  float m[9];
  std::copy(m0, m0 + 9, m);
  mat3_apply_saturation(m, 1, 0.2126f, 0.7152f, 0.0722f);
  expect_near(m, m0, 0);

  std::copy(m0, m0 + 9, m);
  // At zero saturation the three entries of a row are equal, so whatever goes in, the three
  // outputs match: a grey.
  mat3_apply_saturation(m, 0, 0.2126f, 0.7152f, 0.0722f);
  for (int r = 0; r < 3; ++r) {
    EXPECT_FLOAT_EQ(m[3 * r], m[3 * r + 1]);
    EXPECT_FLOAT_EQ(m[3 * r], m[3 * r + 2]);
  }

  // A row vector's weighted luminance survives any saturation.
  float q[9];
  std::copy(kIdentity, kIdentity + 9, q);
  mat3_apply_saturation(q, 1.7f, 0.2126f, 0.7152f, 0.0722f);
  const float v[3] = {0.3f, 0.5f, 0.9f};
  const float w[3] = {0.2126f, 0.7152f, 0.0722f};
  float before = 0, after = 0;
  for (int c = 0; c < 3; ++c) {
    before += w[c] * v[c];
    // Row vector times matrix: component r of v meets row r, so output c reads down column c.
    after += w[c] * (v[0] * q[c] + v[1] * q[3 + c] + v[2] * q[6 + c]);
  }
  EXPECT_NEAR(after, before, 1e-6);
}

TEST(Matrix3, HueRotationKnownAnswers) {
  float m[9];
  std::copy(kIdentity, kIdentity + 9, m);
  mat3_apply_hue_rotation(m, 0);
  expect_near(m, kIdentity, 1e-6f);

  std::copy(kIdentity, kIdentity + 9, m);
  mat3_apply_hue_rotation(m, 180);
  // For a half turn, each entry is twice its row's luminance weight, less 1 on the diagonal: 2 *
  // 0.2126 = 0.4252, and 0.4252 - 1 = -0.5748.
  const float half_turn[9] = {-0.5748f, 0.4252f, 0.4252f, 1.4304f, 0.4304f,
                              1.4304f,  0.1444f, 0.1444f, -0.8556f};
  expect_near(m, half_turn, 2e-5f);

  // Any angle keeps grey grey and keeps the weights' luminance.
  for (float angle : {30.0f, 97.5f, -140.0f}) {
    std::copy(kIdentity, kIdentity + 9, m);
    mat3_apply_hue_rotation(m, angle);
    // Column sums of 1 send a grey row vector to itself.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(m[c] + m[3 + c] + m[6 + c], 1, 1e-5) << angle;
    const float w[3] = {0.2126f, 0.7152f, 0.0722f};
    for (int r = 0; r < 3; ++r) {
      EXPECT_NEAR(m[3 * r] * w[0] + m[3 * r + 1] * w[1] + m[3 * r + 2] * w[2], w[r], 1e-5) << angle;
    }
  }
}

TEST(Matrix3, Invert) {
  float out[9];
  EXPECT_EQ(mat3_invert(kIdentity, out), 1);
  expect_near(out, kIdentity, 0);

  const float singular[9] = {1, 2, 3, 1, 2, 3, 0, 1, 5};
  // Filled with 7s so that the identity found after the failed inversion must have been written by
  // the call. Two equal rows make the determinant exactly zero.
  std::fill(out, out + 9, 7.0f);
  EXPECT_EQ(mat3_invert(singular, out), 0);
  expect_near(out, kIdentity, 0);

  const float m[9] = {2, 1, 0, 0, 3, 1, 1, 0, 4};
  ASSERT_EQ(mat3_invert(m, out), 1);
  float product[9];
  mat3_multiply(m, out, product);
  expect_near(product, kIdentity, 1e-6f);

  // A NaN determinant is not an exact zero.
  const float nan_matrix[9] = {NAN, 0, 0, 0, 1, 0, 0, 0, 1};
  // Only a determinant equal to zero counts as singular, so NaN reports success and callers cannot
  // use the return value to detect it.
  EXPECT_EQ(mat3_invert(nan_matrix, out), 1);
}

TEST(Matrix3, ChromaticAdaptation) {
  float out[9];
  // Equal source and destination whites must give the identity whichever method is chosen.
  for (int method : {0, 1, 2, 3, 4}) {
    mat3_chromatic_adaptation(method, out, 0.9642f, 1, 0.8249f, 0.9642f, 1, 0.8249f);
    expect_near(out, kIdentity, 1e-6f);
  }

  mat3_chromatic_adaptation(3, out, 0.9642f, 1, 0.8249f, 0.95047f, 1, 1.08883f);
  // Method 3 scales X, Y and Z separately, by destination over source.
  const float scaling[9] = {0.95047f / 0.9642f, 0, 0, 0, 1, 0, 0, 0, 1.08883f / 0.8249f};
  expect_near(out, scaling, 1e-6f);

  float bradford[9];
  mat3_chromatic_adaptation(0, bradford, 0.9642f, 1, 0.8249f, 0.95047f, 1, 1.08883f);
  EXPECT_NEAR(bradford[0], 0.95555, 5e-5);
  EXPECT_NEAR(bradford[1], -0.02305, 5e-5);
  EXPECT_NEAR(bradford[2], 0.06325, 5e-5);
  // Numbers outside 0 to 4 fall back to method 0, to the exact same values.
  for (int method : {5, -1}) {
    mat3_chromatic_adaptation(method, out, 0.9642f, 1, 0.8249f, 0.95047f, 1, 1.08883f);
    expect_near(out, bradford, 0);
  }
  // The destination white is where the source white lands.
  const float src[3] = {0.9642f, 1, 0.8249f};
  const float dst[3] = {0.95047f, 1, 1.08883f};
  for (int r = 0; r < 3; ++r) {
    const float landed =
        bradford[3 * r] * src[0] + bradford[3 * r + 1] * src[1] + bradford[3 * r + 2] * src[2];
    EXPECT_NEAR(landed, dst[r], 1e-5);
  }
}

TEST(Matrix3, ColorantsFromPrimaries) {
  // Chromaticity pairs for red, green, blue and white. The output holds the XYZ of each in the
  // same order, with white at 9 to 11: X = 0.3127 / 0.3290 = 0.950456.
  const double srgb[8] = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290};
  double out[12];
  create_colorant_matrix_from_primaries(srgb, out);
  EXPECT_NEAR(out[0], 0.412391, 1e-6);
  EXPECT_NEAR(out[1], 0.212639, 1e-6);
  EXPECT_NEAR(out[2], 0.019331, 1e-6);
  EXPECT_NEAR(out[9], 0.950456, 1e-6);
  EXPECT_EQ(out[10], 1.0);
  EXPECT_NEAR(out[11], 1.089058, 1e-6);
  EXPECT_NEAR(out[1] + out[4] + out[7], 1.0, 1e-12);

  // Red and green coincide, so the primaries cannot be solved for; the result is zeros with only
  // the white's Y at 1.
  const double degenerate[8] = {0.64, 0.33, 0.64, 0.33, 0.15, 0.06, 0.3127, 0.3290};
  create_colorant_matrix_from_primaries(degenerate, out);
  for (int k = 0; k < 12; ++k) EXPECT_EQ(out[k], k == 10 ? 1.0 : 0.0) << k;
}

}  // namespace
