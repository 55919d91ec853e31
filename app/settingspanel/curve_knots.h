#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "settings/qv_settings.h"

// Operations on one knot list x0, y0, x1, y1, ... in curve units. Every list they make or
// change keeps at least two knots, every value within 0..255 and x strictly increasing. A knot
// is named by the flat index of its x (0, 2, 4, ...).

inline constexpr double kCurveUnitMax = 255.0;
// `v` held within 0..255.
inline double clamp_curve_unit(double v) { return std::clamp(v, 0.0, kCurveUnitMax); }
// A pick or click within this many units of a knot's x means that knot.
inline constexpr double kKnotTolerance = 4.0;

struct CurvePoint {
  double x = 0.0;
  double y = 0.0;
};

// At least two knots, an even count, finite values within 0..255, x strictly increasing.
bool is_valid_knot_list(const SettingsCurve& knots);
void reset_to_identity(SettingsCurve& knots);

// The smooth curve's y at x, unlimited: 0 below two knots, a straight line for two.
double interpolated_curve_y(const SettingsCurve& knots, double x);

// The polyline the editor draws: flat at the first knot's height from x = 0, through the
// knots (sampled at whole steps from the first knot for three or more, y limited to 0..255),
// flat at the last knot's height out to x = 256.
std::vector<CurvePoint> curve_path(const SettingsCurve& knots);

inline constexpr size_t kNoKnot = static_cast<size_t>(-1);

// The knot a pointer at x hits (x only): left of the first knot + 4 the first, right of the
// last knot - 4 the last, else an interior knot within 4 units; kNoKnot otherwise.
size_t find_knot_near(const SettingsCurve& knots, double x);

// The flat index a new knot at x goes to, keeping x sorted.
size_t insertion_index(const SettingsCurve& knots, double x);

// Moves knot `index` toward (tx, ty) within one unit of its neighbours' x and 0..255. An end
// knot of a list of three or more, unless `alone`, takes the interior knots along: they are
// rescaled between the new ends (their y limited to 0..255). The new position.
CurvePoint move_knot(SettingsCurve& knots, size_t index, double tx, double ty, bool alone);

// Move the first (black) or last (white) knot's x, the interior knots' x stretched with it;
// the value is limited so that the ends stay at least one unit apart.
void set_curve_black_point(SettingsCurve& knots, double black);
void set_curve_white_point(SettingsCurve& knots, double white);

// Where a value lands on a list: an existing knot within the tolerance (`found`), or the
// index before which a new knot goes.
struct KnotPlace {
  size_t index = 0;
  bool found = false;
};
KnotPlace find_place_by_input(const SettingsCurve& knots, double x);
KnotPlace find_place_by_output(const SettingsCurve& knots, double y);

// Stores (x, y) at a place: overwrites a found knot, else inserts one. Refused (false, list
// unchanged) when the result would leave 0..255 or the order of x.
bool put_knot(SettingsCurve& knots, KnotPlace place, double x, double y);
