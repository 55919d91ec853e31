/*
 * Works out how the preview lies in its view: frame size, scroll origin, orientation, and the
 * rectangles for the whole render and its detail part. The functions keep no state, and sizes in
 * pixels become points through the backing factor. Both rectangles are centred with y upward and
 * turned to y downward last.
 */
#include "app/imagewindow/image_view_geometry.h"

#include <cmath>
#include <numbers>

namespace image_view_geometry {

double roundHalfAway(double value) { return std::round(value); }

QVSize frameSize(QVSize rotated, float scale, double backing) {
  if (backing <= 0) backing = 1;
  return {roundHalfAway(rotated.width * scale / backing),
          roundHalfAway(rotated.height * scale / backing)};
}

Origin keepCentre(QVSize oldFrame, QVSize newFrame, Origin visibleOrigin, QVSize visible) {
  if (oldFrame.width <= 0 || oldFrame.height <= 0) return visibleOrigin;
  // Halving a frame 400 wide, with origin 150 and 100 visible, takes the centre from 200 to 100
  // and the origin to 50.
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

float finalRotation(float rotation, float adjustment) {
  float degrees = rotation + adjustment;
  // One turn at most is added or taken, so the sum should lie from -360 to below 720: 350 + 20
  // gives 10.
  if (degrees >= 360.0f)
    degrees -= 360.0f;
  else if (degrees < 0.0f)
    degrees += 360.0f;
  return degrees;
}

Affine orientationTransform(QVSize view, const Orientation& orientation) {
  Affine map;
  if (orientation.rotationDegrees != 0.0f) {
    // Clockwise on a screen whose y runs downward.
    const double radians = orientation.rotationDegrees * std::numbers::pi / 180.0;
    const double c = std::cos(radians), s = std::sin(radians);
    const double cx = view.width * 0.5, cy = view.height * 0.5;
    // The last two terms hold the view's centre in place; without them the turn would be about the
    // corner at 0, 0.
    map = {c, s, -s, c, cx - c * cx + s * cy, cy - s * cx - c * cy};
  }
  if (orientation.flipHorizontal) {
    // The flip acts on the rotated result: x becomes width - x, so the factors feeding x change
    // sign along with the offset.
    map.m11 = -map.m11, map.m21 = -map.m21;
    map.dx = view.width - map.dx;
  }
  if (orientation.flipVertical) {
    map.m12 = -map.m12, map.m22 = -map.m22;
    map.dy = view.height - map.dy;
  }
  return map;
}

namespace {

QVSize drawnSize(QVSize fullImage, float scale, double backing) {
  if (backing <= 0) backing = 1;
  return {fullImage.width * scale / backing, fullImage.height * scale / backing};
}

}  // namespace

ViewRect wholePreviewRect(QVSize view, QVSize fullImage, float scale, double backing) {
  const QVSize drawn = drawnSize(fullImage, scale, backing);
  const double height = roundHalfAway(drawn.height);
  // Placed with y upward, as the frame measures, then turned to the view's y downward.
  const double bottom = std::trunc((view.height - drawn.height) * 0.5);
  // In a view 100 high, a drawn height of 60.6 gives height 61 and bottom 19, so y is 20.
  return {std::trunc((view.width - drawn.width) * 0.5), view.height - bottom - height,
          roundHalfAway(drawn.width), height};
}

ViewRect detailRect(QVSize view, QVSize fullImage, float scale, double backing, Origin offset,
                    QVSize pixels) {
  if (backing <= 0) backing = 1;
  const QVSize drawn = drawnSize(fullImage, scale, backing);
  // Above scale 1 the render's pixels are enlarged, otherwise they are shown one to one: at
  // backing 2, 300 pixels fill 300 points at scale 2 and 150 at scale 0.5.
  const double f = scale > 1.0f ? scale : 1.0;
  const double width = roundHalfAway(pixels.width / backing * f);
  const double height = roundHalfAway(pixels.height / backing * f);
  // The offset is in image pixels from the drawn image's left and bottom, so it is scaled before
  // being added to the centred position.
  const double x = std::trunc((view.width - roundHalfAway(drawn.width)) * 0.5 +
                              roundHalfAway(scale * offset.x / backing));
  const double bottom = std::trunc((view.height - roundHalfAway(drawn.height)) * 0.5 +
                                   roundHalfAway(scale * offset.y / backing));
  return {x, view.height - bottom - height, width, height};
}

}  // namespace image_view_geometry
