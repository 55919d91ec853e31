#pragma once

#include <array>
#include <optional>
#include <span>

struct _QVImageInfo;

// The least-squares fits and record stores the camera lens-correction readers share.

using RadialCoefficients = std::array<double, 4>;
using VignetteCoefficients = std::array<double, 5>;

// Least squares of the rows (t, t^3, t^5, t^7) against the targets, the sums taken from the
// first point on; none when the normal equations are singular or not finite.
std::optional<RadialCoefficients> fit_odd_polynomial(std::span<const double> t,
                                                     std::span<const double> target);

// Least squares of the rows (r^2, r^4, r^6, r^8, r^10) against the targets, likewise.
std::optional<VignetteCoefficients> fit_even_polynomial(std::span<const double> r,
                                                        std::span<const double> target);

// The largest linear term in [0.001, 2.0] (by bisection, to within `tolerance`) that, with
// c[1] .. c[3], still maps the corner of a w x h image and the middles of its edges from inside
// the frame (radii normalised to the half-diagonal).
double frame_filling_term(const RadialCoefficients& c, double w, double h, double tolerance);

// A rectilinear warp record of one plane per coefficient set (1 or 3) with its centre, in
// place of the record's; a record that cannot be allocated leaves the field null.
void store_warp(_QVImageInfo* info, std::span<const RadialCoefficients> planes, double cx,
                double cy, bool post_trim);

// A radial vignetting record in place of the record's; the field stays null when it cannot be
// allocated.
void store_vignette(_QVImageInfo* info, const VignetteCoefficients& k, double cx, double cy);
