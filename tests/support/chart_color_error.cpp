/*
 * Measures how far the patches of a developed chart image lie from published Lab values.
 * chart_color_error() averages each patch in linear light, scales the channels so the grey patch
 * becomes neutral, then takes the means through XYZ and D50 adaptation to Lab for comparison. The
 * two public conversions run the other way, from Lab towards D65 XYZ, and share the same white
 * points and adaptation code.
 */
#include "tests/support/chart_color_error.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "tests/support/synthetic_dng.h"

namespace test_support {

// Stored row by row, so a patch's index is row * 6 + column.
const std::array<Lab, 24> kColorCheckerLabD50 = {{
    {37.54, 14.37, 14.92},  {64.66, 19.27, 17.50},   {49.32, -3.82, -22.54}, {43.46, -12.74, 22.72},
    {54.94, 9.61, -24.79},  {70.48, -32.26, -0.37},  {62.73, 35.83, 56.50},  {39.43, 10.75, -45.17},
    {50.57, 48.64, 16.67},  {30.10, 22.54, -20.87},  {71.77, -24.13, 58.19}, {71.51, 18.24, 67.37},
    {28.37, 15.42, -49.80}, {54.38, -39.72, 32.27},  {42.43, 51.05, 28.62},  {81.80, 2.67, 80.41},
    {50.63, 51.28, -14.12}, {49.57, -29.71, -28.32}, {95.19, -1.03, 2.93},   {81.29, -0.57, 0.44},
    {66.89, -0.75, -0.06},  {50.76, -0.13, 0.14},    {35.63, -0.46, -0.48},  {20.64, 0.07, -0.46},
}};

namespace {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<double, 9>;

constexpr Vec3 kD50 = {0.9642, 1.0, 0.8249};
constexpr Vec3 kD65 = {0.9505, 1.0, 1.0890};
// Matrices are row-major. Each row here sums to the matching kD65 component, so equal channels
// come out with the colour of the D65 white.
constexpr Mat3 kXyzFromLinearSrgb = {0.4124, 0.3576, 0.1805, 0.2126, 0.7152,
                                     0.0722, 0.0193, 0.1192, 0.9505};
constexpr Mat3 kBradford = {0.8951, 0.2664, -0.1614, -0.7502, 1.7135,
                            0.0367, 0.0389, -0.0685, 1.0296};
constexpr Mat3 kBradfordInverse = {0.9869929, -0.1470543, 0.1599627, 0.4323053, 0.5183603,
                                   0.0492912, -0.0085287, 0.0400428, 0.9684867};

Vec3 apply(const Mat3& m, const Vec3& v) {
  return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
          m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

// Scales the cone responses by the ratio of the two whites, so `from` itself maps to `to`, within
// the rounding of the inverse matrix.
Vec3 adapt(const Vec3& xyz, const Vec3& from, const Vec3& to) {
  const Vec3 cone = apply(kBradford, xyz), coneFrom = apply(kBradford, from),
             coneTo = apply(kBradford, to);
  return apply(kBradfordInverse,
               {cone[0] * coneTo[0] / coneFrom[0], cone[1] * coneTo[1] / coneFrom[1],
                cone[2] * coneTo[2] / coneFrom[2]});
}

constexpr double kEpsilon = 216.0 / 24389.0, kKappa = 24389.0 / 27.0;

// The cube root and the straight line meet at kEpsilon, about 0.008856, where both give 6/29. Zero
// gives 16/116, which becomes L = 0.
double lab_f(double t) { return t > kEpsilon ? std::cbrt(t) : (kKappa * t + 16) / 116; }
double lab_f_inverse(double f) {
  // Cubing f first lets the inverse use the same threshold as lab_f().
  return f * f * f > kEpsilon ? f * f * f : (116 * f - 16) / kKappa;
}

Lab xyz_d50_to_lab(const Vec3& xyz) {
  const double fx = lab_f(xyz[0] / kD50[0]), fy = lab_f(xyz[1] / kD50[1]),
               fz = lab_f(xyz[2] / kD50[2]);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

Vec3 patch_mean_linear(const uint16_t* rgb, int64_t width, int64_t height, int64_t cx, int64_t cy,
                       int64_t box) {
  // A box of 5 centred on 10 covers pixels 8 to 12; an even box reaches one pixel further to the
  // left and top.
  const int64_t x0 = cx - box / 2, y0 = cy - box / 2;
  if (box <= 0 || x0 < 0 || y0 < 0 || x0 + box > width || y0 + box > height)
    throw std::invalid_argument("a chart patch lies outside the image");
  Vec3 sum{0, 0, 0};
  for (int64_t y = y0; y < y0 + box; ++y)
    for (int64_t x = x0; x < x0 + box; ++x)
      for (size_t c = 0; c < 3; ++c)
        sum[c] += srgb_to_linear(rgb[(y * width + x) * 3 + static_cast<int64_t>(c)] / 65535.0);
  for (double& v : sum) v /= static_cast<double>(box * box);
  return sum;
}

}  // namespace

std::array<double, 3> lab_to_xyz_d50(const Lab& lab) {
  const double fy = (lab[0] + 16) / 116, fx = fy + lab[1] / 500, fz = fy - lab[2] / 200;
  return {kD50[0] * lab_f_inverse(fx), kD50[1] * lab_f_inverse(fy), kD50[2] * lab_f_inverse(fz)};
}

// The result is still XYZ; reaching linear sRGB takes the inverse of kXyzFromLinearSrgb as well.
std::array<double, 3> xyz_d50_to_xyz_d65(const std::array<double, 3>& xyz) {
  return adapt(xyz, kD50, kD65);
}

ChartError chart_color_error(const uint16_t* rgb, int64_t width, int64_t height,
                             const ChartLayout& layout) {
  std::array<Vec3, 24> linear;
  for (size_t i = 0; i < linear.size(); ++i) {
    // Patch index 21, the balance patch, lands in row 3, column 3, counted from zero.
    const auto row = static_cast<int64_t>(i) / kColorCheckerColumns;
    const auto column = static_cast<int64_t>(i) % kColorCheckerColumns;
    linear[i] = patch_mean_linear(rgb, width, height, layout.x + layout.columnStep * column,
                                  layout.y + layout.rowStep * row, layout.box);
  }
  const Lab& grey = kColorCheckerLabD50[kColorCheckerBalancePatch];
  // L = 50.76 gives a Y of about 0.1906. Scaling all three channel means of the grey patch to that
  // value removes both the colour cast and the exposure difference.
  const double greyY = lab_to_xyz_d50(grey)[1];
  Vec3 gain;
  for (size_t c = 0; c < 3; ++c) {
    const double measured = linear[kColorCheckerBalancePatch][c];
    // A channel that measures zero gets gain 0 instead of a division by zero, and so stays black
    // in all patches.
    gain[c] = measured > 0 ? greyY / measured : 0.0;
  }
  ChartError error;
  for (size_t i = 0; i < linear.size(); ++i) {
    const Vec3 balanced = {linear[i][0] * gain[0], linear[i][1] * gain[1], linear[i][2] * gain[2]};
    const Lab lab = xyz_d50_to_lab(adapt(apply(kXyzFromLinearSrgb, balanced), kD65, kD50));
    const cmsCIELab measured = {lab[0], lab[1], lab[2]};
    const cmsCIELab reference = {kColorCheckerLabD50[i][0], kColorCheckerLabD50[i][1],
                                 kColorCheckerLabD50[i][2]};
    // The three ones are the lightness, chroma and hue weights, left at their neutral setting.
    error.deltaE[i] = cmsCIE2000DeltaE(&measured, &reference, 1, 1, 1);
    // Adds each patch's share of the mean, so no division is needed after the loop.
    error.mean += error.deltaE[i] / static_cast<double>(linear.size());
    error.max = std::max(error.max, error.deltaE[i]);
  }
  return error;
}

}  // namespace test_support
