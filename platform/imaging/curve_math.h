#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Two numeric routines over a knot list: abscissas x and ordinates y of the same length
// (extra entries of the longer array are ignored), x expected strictly increasing.

// The smooth curve through the knots at X: on each segment the two parabolas through the
// segment's neighbouring knot triples, blended linearly across it; outside the knots the end
// parabola extrapolates, unlimited. Fewer than 3 knots give 0; a parabola whose abscissas
// are not strictly increasing counts as 0.
double curve_value_at(std::span<const double> x, std::span<const double> y, double X);

// End conditions of a cubic spline: equal second derivatives at the two end knots, a given
// slope, or a given second derivative (the value passed for that end).
enum SplineEndCondition : int32_t {
  kSplineEqualCurvature = 0,
  kSplineSlope = 1,
  kSplineCurvature = 2,
};

// The second derivatives at the knots of the cubic spline through them; nullopt for fewer
// than 2 knots, abscissas that are not strictly increasing, a condition outside 0 to 2, or a
// zero on the diagonal of the system. Two knots with both conditions 0 give two zeros.
std::optional<std::vector<double>> spline_second_derivatives(std::span<const double> x,
                                                             std::span<const double> y,
                                                             int32_t start, int32_t end,
                                                             double start_value, double end_value);
