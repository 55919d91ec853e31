/*
 * Does the arithmetic for the preview's frame and scroll position in plain functions that keep no
 * state. Sizes of the image come in as pixels and leave as whole points; a backing factor of zero
 * or less counts as 1.
 */
#include "app/image_view_geometry.h"

#include <cmath>

namespace image_view_geometry {

double roundHalfAway(double value) { return std::round(value); }

QVSize frameSize(QVSize rotated, float scale, double backing) {
  if (backing <= 0) backing = 1;
  return {roundHalfAway(rotated.width * scale / backing),
          roundHalfAway(rotated.height * scale / backing)};
}

Origin keepCentre(QVSize oldFrame, QVSize newFrame, Origin visibleOrigin, QVSize visible) {
  if (oldFrame.width <= 0 || oldFrame.height <= 0) return visibleOrigin;
  // With a frame going from 100 to 200 wide, origin 20 and 40 visible, the centre moves from 40 to
  // 80 and the origin to 60.
  return {std::trunc(newFrame.width / oldFrame.width * (visibleOrigin.x + visible.width * 0.5) -
                     visible.width * 0.5),
          std::trunc(newFrame.height / oldFrame.height * (visibleOrigin.y + visible.height * 0.5) -
                     visible.height * 0.5)};
}

Origin relativeCentre(Origin visibleOrigin, QVSize visible, float scale, QVSize rotated) {
  if (scale <= 0 || rotated.width <= 0 || rotated.height <= 0) return {0.5, 0.5};
  return {(visibleOrigin.x / scale + visible.width / scale * 0.5) / rotated.width,
          (visibleOrigin.y / scale + visible.height / scale * 0.5) / rotated.height};
}

}  // namespace image_view_geometry
