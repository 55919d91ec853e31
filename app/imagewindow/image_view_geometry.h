#pragma once

#include "engine/preview_geometry.h"
#include "export/export_formats.h"

// The preview view's size and scroll position for a scale, and where the view looks.
namespace image_view_geometry {

// Rounds half away from zero, as the view's frame does.
double roundHalfAway(double value);

// The view's size in points for an image of `rotated` size at `scale` on a screen of
// backing factor `backing` (1 standard, 2 high density).
QVSize frameSize(QVSize rotated, float scale, double backing);

// The scroll origin that keeps the point at the centre of the visible rectangle (origin
// `visibleX`, `visibleY`, size `visible`) in place when the frame grows from `oldFrame` to
// `newFrame`; truncated toward zero. Unchanged for an empty old frame.
struct Origin {
  double x = 0, y = 0;
};
Origin keepCentre(QVSize oldFrame, QVSize newFrame, Origin visibleOrigin, QVSize visible);

// The centre of the visible rectangle as fractions of the rotated image.
Origin relativeCentre(Origin visibleOrigin, QVSize visible, float scale, QVSize rotated);

// How the image is shown: turned clockwise by `rotationDegrees`, then mirrored.
struct Orientation {
  float rotationDegrees = 0;
  bool flipHorizontal = false;
  bool flipVertical = false;
};

// The document's rotation plus the straighten adjustment, brought into [0, 360) by one wrap.
float finalRotation(float rotation, float adjustment);

struct Point {
  double x = 0, y = 0;
};

// An affine map of view points, y downward: x' = m11 x + m21 y + dx, y' = m12 x + m22 y + dy
// (the toolkit's matrix layout).
struct Affine {
  double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
  Point map(Point p) const { return {m11 * p.x + m21 * p.y + dx, m12 * p.x + m22 * p.y + dy}; }
  bool operator==(const Affine&) const = default;
};

// The map that turns the unrotated drawing into the view of size `view`: the rotation about
// the view's centre, then the mirroring (x to W - x, y to H - y). The identity without either.
Affine orientationTransform(QVSize view, const Orientation& orientation);

// Where the whole preview goes before the orientation map, y downward: the unrotated image at
// `scale`, centred in the view.
ViewRect wholePreviewRect(QVSize view, QVSize fullImage, float scale, double backing);

// Where the detail render goes before the orientation map, y downward. `offset` is its corner
// nearest the image's bottom left, in image pixels counted from there; `pixels` its size. Below
// 100 % it was rendered at screen resolution, above at image resolution.
ViewRect detailRect(QVSize view, QVSize fullImage, float scale, double backing, Origin offset,
                    QVSize pixels);

}  // namespace image_view_geometry
