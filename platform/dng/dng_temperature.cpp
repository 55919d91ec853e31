/*
 * Converts between an xy chromaticity and a temperature with tint, working in the CIE 1960 uv
 * diagram on a reciprocal temperature scale. Both directions share locus_at, which interpolates
 * the isotherm table. Set_xy_coord searches for the line that passes through the point and then
 * measures the tint along it; Get_xy_coord starts at the locus and steps along the same line by
 * the tint, so the two undo each other inside the table's range.
 */
#include "platform/dng/dng_temperature.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

#include "platform/dng/dng_errors.h"

namespace {

// Robertson's isotemperature lines: reciprocal megakelvin, the locus point (u, v) and the
// slope of the line through it.
struct Isotherm {
  double mired, u, v, slope;
};
constexpr std::array<Isotherm, 31> kIsotherms = {{
    {0, 0.18006, 0.26352, -0.24341},   {10, 0.18066, 0.26589, -0.25479},
    {20, 0.18133, 0.26846, -0.26876},  {30, 0.18208, 0.27119, -0.28539},
    {40, 0.18293, 0.27407, -0.30470},  {50, 0.18388, 0.27709, -0.32675},
    {60, 0.18494, 0.28021, -0.35156},  {70, 0.18611, 0.28342, -0.37915},
    {80, 0.18740, 0.28668, -0.40955},  {90, 0.18880, 0.28997, -0.44278},
    {100, 0.19032, 0.29326, -0.47888}, {125, 0.19462, 0.30141, -0.58204},
    {150, 0.19962, 0.30921, -0.70471}, {175, 0.20525, 0.31647, -0.84901},
    {200, 0.21142, 0.32312, -1.0182},  {225, 0.21807, 0.32909, -1.2168},
    {250, 0.22511, 0.33439, -1.4512},  {275, 0.23247, 0.33904, -1.7298},
    {300, 0.24010, 0.34308, -2.0637},  {325, 0.24792, 0.34655, -2.4681},
    {350, 0.25591, 0.34951, -2.9641},  {375, 0.26400, 0.35200, -3.5814},
    {400, 0.27218, 0.35407, -4.3633},  {425, 0.28039, 0.35577, -5.3762},
    {450, 0.28863, 0.35714, -6.7262},  {475, 0.29685, 0.35823, -8.5955},
    {500, 0.30505, 0.35907, -11.324},  {525, 0.31320, 0.35968, -15.628},
    {550, 0.32129, 0.36011, -23.325},  {575, 0.32931, 0.36038, -40.770},
    {600, 0.33724, 0.36051, -116.45},
}};

// Negative because the `along` vectors point towards magenta: a point 0.01 uv along the line has
// tint -30.
constexpr double kTintScale = -1.0 / 3000.0;

struct UV {
  double u, v;
};

// The locus point and the unit vector along the isotemperature line (towards magenta) at a
// reciprocal temperature, interpolated between the two neighbouring lines.
struct LocusPoint {
  UV point, along;
};

// Scales (1, slope) to unit length. The u part is positive for each line, so neighbouring vectors
// point the same way and can be blended.
UV along_of(const Isotherm& line) {
  const double length = std::sqrt(1.0 + line.slope * line.slope);
  return {1.0 / length, line.slope / length};
}

LocusPoint locus_at(double mired) {
  size_t i = 1;
  while (i + 1 < kIsotherms.size() && kIsotherms[i].mired < mired) ++i;
  const Isotherm& a = kIsotherms[i - 1];
  const Isotherm& b = kIsotherms[i];
  const double w = (b.mired - mired) / (b.mired - a.mired);  // weight of line a
  const UV ga = along_of(a), gb = along_of(b);
  UV g{ga.u * w + gb.u * (1 - w), ga.v * w + gb.v * (1 - w)};
  // A blend of two unit vectors is shorter than 1, so it is rescaled to keep distances along it in
  // uv units.
  const double length = std::hypot(g.u, g.v);
  g = {g.u / length, g.v / length};
  return {{a.u * w + b.u * (1 - w), a.v * w + b.v * (1 - w)}, g};
}

// Which side of the isotemperature line through `mired` the point lies on (zero on it).
double side_of(const UV& p, double mired) {
  const LocusPoint l = locus_at(mired);
  return (p.u - l.point.u) * l.along.v - (p.v - l.point.v) * l.along.u;
}

// The higher temperature gives the smaller mired, so the range runs from 10 (100000 K) to 600.
double clamp_mired(double mired) {
  return std::clamp(mired, 1e6 / dng_temperature::kMaxTemperature,
                    1e6 / dng_temperature::kMinTemperature);
}

}  // namespace

void dng_temperature::Set_xy_coord(const dng_xy_coord& xy) {
  const double denominator = 1.5 - xy.x + 6.0 * xy.y;
  if (!std::isfinite(xy.x) || !std::isfinite(xy.y) || !(denominator > 0))
    ThrowException(dng_error_matrix_math, "White point is not a chromaticity");
  const UV p{2.0 * xy.x / denominator, 3.0 * xy.y / denominator};

  double low = clamp_mired(0), high = clamp_mired(1e9);
  const double sideLow = side_of(p, low), sideHigh = side_of(p, high);
  double mired;
  // An exact zero is handled first because the sign test below would count it as positive.
  if (sideLow == 0) {
    mired = low;
  } else if (sideHigh == 0) {
    mired = high;
  } else if ((sideLow < 0) == (sideHigh < 0)) {
    // Beyond the ends of the table: the end on whose side the point lies.
    mired = std::fabs(sideLow) < std::fabs(sideHigh) ? low : high;
  } else {
    // Bisection: `low` stays on the side where it began, so the crossing remains between the two.
    // Eighty halvings of at most 590 mired go past the precision of a double, so no convergence
    // test is needed.
    for (int step = 0; step < 80; ++step) {
      const double middle = 0.5 * (low + high);
      if ((side_of(p, middle) < 0) == (sideLow < 0)) {
        low = middle;
      } else {
        high = middle;
      }
    }
    mired = 0.5 * (low + high);
  }
  const LocusPoint l = locus_at(mired);
  fTemperature = 1e6 / mired;
  // Projects the offset from the locus onto the line. For a point beyond the table's ends the part
  // across the line is lost, and Get_xy_coord then gives a different point.
  fTint = ((p.u - l.point.u) * l.along.u + (p.v - l.point.v) * l.along.v) / kTintScale;
}

dng_xy_coord dng_temperature::Get_xy_coord() const {
  // The setters store what they are given, so odd values are handled here: a non-finite
  // temperature becomes the maximum, and zero or a negative one ends at the minimum.
  const double temperature = std::isfinite(fTemperature) ? fTemperature : kMaxTemperature;
  const double mired = clamp_mired(1e6 / std::max(temperature, 1e-9));
  const double tint = std::isfinite(fTint) ? fTint : 0.0;
  const LocusPoint l = locus_at(mired);
  const double offset = tint * kTintScale;
  const UV p{l.point.u + l.along.u * offset, l.point.v + l.along.v * offset};
  // With u and v as Set_xy_coord computes them this equals 3 over that method's denominator, so it
  // is positive for a real chromaticity; a large tint can drive it to zero or below.
  const double denominator = p.u - 4.0 * p.v + 2.0;
  if (!(denominator > 0)) ThrowException(dng_error_matrix_math, "Tint out of range");
  return {1.5 * p.u / denominator, p.v / denominator};
}
