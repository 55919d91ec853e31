/*
 * Does the arithmetic on knot lists: checking, evaluating, searching, moving and inserting. A list
 * is flat, x then y, and an index is the even position of a knot's x in it, not the knot's number.
 * Moving an end knot can carry the interior along through rescale_interior. The droppers look up a
 * place first and hand it to put_knot, which refuses a result that is_valid_knot_list rejects.
 */
#include "app/settingspanel/curve_knots.h"

#include <algorithm>
#include <cmath>

#include "platform/imaging/curve_math.h"

namespace {

constexpr double kCurveDrawEnd = 256.0;

size_t knot_count(const SettingsCurve& knots) { return knots.size() / 2; }

void split_knots(const SettingsCurve& knots, std::vector<double>& xs, std::vector<double>& ys) {
  xs.clear();
  ys.clear();
  for (size_t i = 0; i + 1 < knots.size(); i += 2) {
    xs.push_back(knots[i]);
    ys.push_back(knots[i + 1]);
  }
}

// Maps every interior knot from the old ends' frame into the new one.
void rescale_interior(SettingsCurve& knots, CurvePoint old_first, CurvePoint old_last,
                      bool with_y) {
  // The list must already hold the new ends, with the old ones passed in. Moving the first input
  // from 0 to 51 with the last at 255 gives sx = 204 / 255 = 0.8, so an interior input of 100
  // lands at 131. Old ends with no distance between them scale by 1, which only shifts the
  // interior.
  size_t last = knots.size() - 2;
  double dx = old_last.x - old_first.x;
  double sx = dx != 0.0 ? (knots[last] - knots[0]) / dx : 1.0;
  double dy = old_last.y - old_first.y;
  double sy = dy != 0.0 ? (knots[last + 1] - knots[1]) / dy : 1.0;
  for (size_t i = 2; i < last; i += 2) {
    knots[i] = static_cast<float>((knots[i] - old_first.x) * sx + knots[0]);
    if (with_y) {
      knots[i + 1] =
          clamp_curve_unit(static_cast<float>((knots[i + 1] - old_first.y) * sy + knots[1]));
    }
  }
}

}  // namespace

bool is_valid_knot_list(const SettingsCurve& knots) {
  if (knots.size() < 4 || knots.size() % 2 != 0) return false;
  for (size_t i = 0; i < knots.size(); ++i) {
    // The negated form also rejects a NaN, for which both comparisons are false.
    if (!(knots[i] >= 0.0 && knots[i] <= kCurveUnitMax)) return false;
    // Inputs must rise strictly, while outputs may go either way.
    if (i % 2 == 0 && i >= 2 && !(knots[i] > knots[i - 2])) return false;
  }
  return true;
}

void reset_to_identity(SettingsCurve& knots) { knots = {0.0, 0.0, kCurveUnitMax, kCurveUnitMax}; }

double interpolated_curve_y(const SettingsCurve& knots, double x) {
  size_t n = knot_count(knots);
  if (n < 2) return 0.0;
  // The line runs on past both knots, so the result is not bound to 0 to 255.
  if (n == 2) {
    double run = knots[2] - knots[0];
    double slope = run != 0.0 ? (knots[3] - knots[1]) / run : 0.0;
    return knots[1] + (x - knots[0]) * slope;
  }
  std::vector<double> xs, ys;
  split_knots(knots, xs, ys);
  return curve_value_at(xs, ys, x);
}

std::vector<CurvePoint> curve_path(const SettingsCurve& knots) {
  size_t n = knot_count(knots);
  if (n == 0) return {{0.0, 0.0}, {kCurveDrawEnd, kCurveUnitMax}};
  double x0 = knots[0], y0 = knots[1];
  std::vector<CurvePoint> path{{0.0, y0}, {x0, y0}};
  if (n == 1) {
    path.push_back({kCurveDrawEnd, kCurveUnitMax});
    return path;
  }
  double xl = knots[2 * n - 2], yl = knots[2 * n - 1];
  if (n >= 3) {
    std::vector<double> xs, ys;
    split_knots(knots, xs, ys);
    // Samples at whole steps and stops short of the last knot, which is added below with its exact
    // y: ends at 10 and 13 give samples at 11 and 12. Two knots need no samples, as a straight
    // line joins them.
    for (double x = x0 + 1.0; x < xl; x += 1.0) {
      path.push_back({x, clamp_curve_unit(curve_value_at(xs, ys, x))});
    }
  }
  path.push_back({xl, yl});
  path.push_back({kCurveDrawEnd, yl});
  return path;
}

size_t find_knot_near(const SettingsCurve& knots, double x) {
  size_t n = knot_count(knots);
  if (n == 0) return kNoKnot;
  // The end knots claim everything outside them, so a position left of the first or right of the
  // last still finds a knot.
  if (x <= knots[0] + kKnotTolerance) return 0;
  size_t last = 2 * n - 2;
  if (x >= knots[last] - kKnotTolerance) return last;
  for (size_t i = 2; i < last; i += 2) {
    if (knots[i] - kKnotTolerance < x && x < knots[i] + kKnotTolerance) return i;
  }
  return kNoKnot;
}

size_t insertion_index(const SettingsCurve& knots, double x) {
  for (size_t i = 0; i + 1 < knots.size(); i += 2) {
    // With inputs 0, 100 and 255, an x of 120 gives 4, ahead of the last pair; a knot at exactly x
    // is passed over.
    if (knots[i] > x) return i;
  }
  return knots.size() - knots.size() % 2;
}

CurvePoint move_knot(SettingsCurve& knots, size_t index, double tx, double ty, bool alone) {
  size_t last = knots.size() - 2;
  double lo = index == 0 ? 0.0 : std::min(knots[index - 2] + 1.0, kCurveUnitMax);
  double hi = index == last ? kCurveUnitMax : std::max(knots[index + 2] - 1.0, 0.0);
  // std::clamp would need lo <= hi, which fails when the neighbours stand less than two units
  // apart. The upper limit wins then: neighbours at 100 and 101.5 give lo 101 and hi 100.5, and x
  // becomes 100.5.
  double x = tx < lo ? std::min(lo, hi) : (tx > hi ? hi : tx);
  double y = clamp_curve_unit(ty);
  bool end_knot = index == 0 || index == last;
  if (alone || knots.size() < 6 || !end_knot) {
    knots[index] = static_cast<float>(x);
    knots[index + 1] = static_cast<float>(y);
    return {knots[index], knots[index + 1]};
  }
  // Both ends are saved before the write below, because rescale_interior needs the old frame as
  // well as the new one.
  CurvePoint old_first{knots[0], knots[1]};
  CurvePoint old_last{knots[last], knots[last + 1]};
  knots[index] = static_cast<float>(x);
  knots[index + 1] = static_cast<float>(y);
  rescale_interior(knots, old_first, old_last, true);
  return {knots[index], knots[index + 1]};
}

void set_curve_black_point(SettingsCurve& knots, double black) {
  if (knots.size() < 4) return;
  size_t last = knots.size() - 2;
  CurvePoint old_first{knots[0], knots[1]};
  CurvePoint old_last{knots[last], knots[last + 1]};
  // Stops one unit short of the last knot. Only inputs change, so the interior is rescaled without
  // its outputs.
  knots[0] = std::clamp(black, 0.0, std::max(knots[last] - 1.0, 0.0));
  rescale_interior(knots, old_first, old_last, false);
}

void set_curve_white_point(SettingsCurve& knots, double white) {
  if (knots.size() < 4) return;
  size_t last = knots.size() - 2;
  CurvePoint old_first{knots[0], knots[1]};
  CurvePoint old_last{knots[last], knots[last + 1]};
  // White at 204 on ends 0 and 255 scales the interior inputs by 0.8, taking 100 to 80.
  knots[last] = std::clamp(white, std::min(knots[0] + 1.0, kCurveUnitMax), kCurveUnitMax);
  rescale_interior(knots, old_first, old_last, false);
}

namespace {

// The searches of the droppers over one coordinate (0 inputs, 1 outputs).
KnotPlace find_place(const SettingsCurve& knots, size_t axis, double v) {
  // Needs at least one knot, since the subtraction would wrap around on an empty list.
  size_t last = knots.size() - 2;
  if (v >= knots[last + axis] - kKnotTolerance) return {last, true};
  if (knots[axis] + kKnotTolerance >= v) return {0, true};
  for (size_t i = 2; i < last; i += 2) {
    double k = knots[i + axis];
    if (k - kKnotTolerance < v && v < k + kKnotTolerance) return {i, true};
    // Inserting ahead of the first larger knot keeps inputs in order. Outputs need not rise, so a
    // place found on axis 1 may not suit the new input, and put_knot then refuses it.
    if (k > v) return {i, false};
  }
  return {last, false};
}

}  // namespace

KnotPlace find_place_by_input(const SettingsCurve& knots, double x) {
  return find_place(knots, 0, x);
}

KnotPlace find_place_by_output(const SettingsCurve& knots, double y) {
  return find_place(knots, 1, y);
}

bool put_knot(SettingsCurve& knots, KnotPlace place, double x, double y) {
  // Works on a copy, so a refused change leaves the caller's list as it was and another place can
  // be tried.
  SettingsCurve changed = knots;
  if (place.found) {
    changed[place.index] = x;
    changed[place.index + 1] = y;
  } else {
    changed.insert(changed.begin() + static_cast<std::ptrdiff_t>(place.index), {x, y});
  }
  if (!is_valid_knot_list(changed)) return false;
  knots = std::move(changed);
  return true;
}
