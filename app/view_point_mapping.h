#pragma once

#include <optional>

// A point of the preview view (x from the left, y upward) mapped back to the unrotated image,
// in image points (pixels over the backing factor), x from the left and y from the bottom:
// the inverse of the preview's drawing. `viewWidth` and `viewHeight` are the view's frame,
// `imageWidth` and `imageHeight` the unrotated image in pixels.
struct ViewMapping {
  bool flipHorizontal = false, flipVertical = false;
  double rotationDegrees = 0;
  double viewWidth = 0, viewHeight = 0;
  double imageWidth = 0, imageHeight = 0;
  float scale = 1;
};
void convertViewPointToImagePoint(double& x, double& y, const ViewMapping& mapping);

// Where a dropper click lands: the image pixel (x from the left, y from the top), or nullopt
// outside the image.
struct ImagePoint {
  double x = 0, y = 0;
};
std::optional<ImagePoint> dropperPoint(double viewX, double viewY, const ViewMapping& mapping);
