#pragma once

#include <array>
#include <optional>
#include <span>

struct _QVImageInfo;

// The least-squares fits and record stores the camera lens-correction readers share.

using RadialCoefficients = std::array<double, 4>;

// Least squares of the rows (t, t^3, t^5, t^7) against the targets, the sums taken from the
// first point on; none when the normal equations are singular or not finite.
std::optional<RadialCoefficients> fit_odd_polynomial(std::span<const double> t,
                                                     std::span<const double> target);

// A rectilinear warp record of one plane per coefficient set (1 or 3) with its centre, in
// place of the record's; a record that cannot be allocated leaves the field null.
void store_warp(_QVImageInfo* info, std::span<const RadialCoefficients> planes, double cx,
                double cy, bool post_trim);

// A radial vignetting record in place of the record's; the field stays null when it cannot be
// allocated.
void store_vignette(_QVImageInfo* info, const std::array<double, 5>& k, double cx, double cy);
