/*
 * Builds the outline of a rounded rectangle by walking its four corners, drawing a line up to each
 * arc and one cubic around it. The clamped radius keeps neighbouring arcs from overlapping, and a
 * radius of 0 takes a separate path of straight lines.
 */
#include "app/rounded_rect.h"

#include <algorithm>
#include <cmath>

namespace {

// How far a quarter circle's control points lie toward its corner, as part of the radius.
constexpr double kQuarterCircleControl = 0.5522847498;

// The two points must differ, since their distance is the divisor. The callers here ensure it: a
// radius above 0 and at most half the shorter side keeps `at` away from the next corner.
PathPoint toward(PathPoint from, PathPoint to, double distance) {
  const double length = std::hypot(to.x - from.x, to.y - from.y);
  return {from.x + (to.x - from.x) / length * distance, from.y + (to.y - from.y) / length * distance};
}

}  // namespace

double roundedRectRadius(double width, double height, double radius) {
  // Written as a negation so that a NaN radius also gives 0.
  if (!(radius > 0)) return 0;
  return std::min(radius, std::min(width, height) / 2);
}

std::vector<PathStep> roundedRectPath(double x, double y, double width, double height,
                                      double radius) {
  using Kind = PathStep::Kind;
  if (!(width > 0) || !(height > 0)) return {};
  const std::array<PathPoint, 4> corners = {
      PathPoint{x, y + height}, PathPoint{x, y}, PathPoint{x + width, y},
      PathPoint{x + width, y + height}};
  const double r = roundedRectRadius(width, height, radius);
  std::vector<PathStep> steps;
  if (r == 0) {
    steps.push_back({Kind::Move, {corners[0]}});
    for (size_t i = 1; i < corners.size(); ++i) steps.push_back({Kind::Line, {corners[i]}});
    steps.push_back({Kind::Close, {}});
    return steps;
  }
  // For a 100 by 40 rectangle at the origin with radius 30, r is 20: the path starts at (50, 40),
  // runs to (20, 40) and curves round corner (0, 40) to (0, 20).
  PathPoint at{x + width / 2, y + height};
  steps.push_back({Kind::Move, {at}});
  for (size_t i = 0; i < corners.size(); ++i) {
    const PathPoint corner = corners[i];
    const PathPoint next = corners[(i + 1) % corners.size()];
    const PathPoint arcStart = toward(corner, at, r);
    const PathPoint arcEnd = toward(corner, next, r);
    steps.push_back({Kind::Line, {arcStart}});
    steps.push_back({Kind::Cubic,
                     {toward(arcStart, corner, r * kQuarterCircleControl),
                      toward(arcEnd, corner, r * kQuarterCircleControl), arcEnd}});
    at = arcEnd;
  }
  steps.push_back({Kind::Close, {}});
  return steps;
}
