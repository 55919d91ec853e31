/*
 * Undoes the preview's rotation, flips and scale to find the image point under a view point.
 * Quarter turns use exact coordinate swaps, while other angles need the rotated image's bounding
 * box. The dropper builds on this mapping, then turns y downward and rejects points outside the
 * image.
 */
#include "app/view_point_mapping.h"

#include <algorithm>
#include <cmath>
#include <numbers>

void convertViewPointToImagePoint(double& x, double& y, const ViewMapping& m) {
  const double W = m.viewWidth, H = m.viewHeight;
  const double a = m.rotationDegrees;
  double px = x, py = y;
  if (a == 0) {
    if (m.flipHorizontal) px = W - x - 1;
    if (m.flipVertical) py = H - y - 1;
  } else if (a == 90) {
    px = m.flipVertical ? y : H - y - 1;
    py = m.flipHorizontal ? W - x - 1 : x;
  } else if (a == 180) {
    px = m.flipHorizontal ? x : W - x - 1;
    py = m.flipVertical ? y : H - y - 1;
  } else if (a == 270) {
    px = m.flipVertical ? H - y - 1 : y;
    py = m.flipHorizontal ? x : W - x - 1;
  } else {
    // A straightened image: one flip mirrors the sense of rotation.
    double angle = a;
    // Mirrored, 10 degrees becomes 350 and -10 becomes -350, the same turn in the opposite sense.
    if (m.flipHorizontal != m.flipVertical) angle = angle > 0 ? std::abs(angle - 360) : -(angle + 360);
    const double SW = double(m.scale) * m.imageWidth, SH = double(m.scale) * m.imageHeight;
    const double t = -angle * std::numbers::pi / 180;
    const double cx = SW / 2, cy = SH / 2;
    const auto turned = [&](double u, double v, double& ox, double& oy) {
      ox = cx + (u - cx) * std::cos(t) - (v - cy) * std::sin(t);
      oy = cy + (u - cx) * std::sin(t) + (v - cy) * std::cos(t);
    };
    double minX = INFINITY, minY = INFINITY, cornerX = 0, cornerY = 0;
    // Finds the box around the turned image, whose lower left is the view's origin. A 100 x 100
    // image at 45 degrees has its own origin at about (0, 70.7) in the view.
    for (const auto& [u, v] : {std::pair{0.0, 0.0}, {SW, 0.0}, {0.0, SH}, {SW, SH}}) {
      double ox = 0, oy = 0;
      turned(u, v, ox, oy);
      minX = std::min(minX, ox);
      minY = std::min(minY, oy);
      if (u == 0 && v == 0) cornerX = ox, cornerY = oy;
    }
    const double dx = x - (cornerX - minX), dy = y - (cornerY - minY);
    const double r = angle * std::numbers::pi / 180;
    px = dx * std::cos(r) - dy * std::sin(r);
    py = dx * std::sin(r) + dy * std::cos(r);
    // Flips are undone after the rotation, within the scaled image's size and not the view's.
    if (m.flipHorizontal) px = SW - px - 1;
    if (m.flipVertical) py = SH - py - 1;
  }
  x = px / double(m.scale);
  y = py / double(m.scale);
}

std::optional<ImagePoint> dropperPoint(double viewX, double viewY, const ViewMapping& mapping) {
  double x = viewX, y = viewY;
  convertViewPointToImagePoint(x, y, mapping);
  const double fromTop = mapping.imageHeight - y;
  // Written as a negated test so that NaN is rejected too. A y of 0 gives fromTop equal to the
  // height, which is already outside.
  if (!(x >= 0 && x < mapping.imageWidth && fromTop >= 0 && fromTop < mapping.imageHeight))
    return std::nullopt;
  return ImagePoint{x, fromTop};
}
