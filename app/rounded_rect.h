#pragma once

#include <array>
#include <vector>

// The outline of a rectangle with rounded corners as path steps, for the thumbnail cells'
// frames. y grows upwards: the outline starts at the middle of the edge at y + height and
// runs through the corners at (x, y + h), (x, y), (x + w, y) and (x + w, y + h).
struct PathPoint {
  double x = 0, y = 0;
  bool operator==(const PathPoint&) const = default;
};
struct PathStep {
  enum class Kind { Move, Line, Cubic, Close };
  Kind kind = Kind::Close;
  // Move and Line: points[0]; Cubic: two control points and the end.
  std::array<PathPoint, 3> points{};
};

// The radius the corners get: at most half the shorter side; 0 for a plain rectangle.
double roundedRectRadius(double width, double height, double radius);
// Nothing for an empty rectangle, the plain rectangle for a radius of 0 or less (or not a
// number); each corner is a quarter circle, drawn as one cubic curve.
std::vector<PathStep> roundedRectPath(double x, double y, double width, double height,
                                      double radius);
