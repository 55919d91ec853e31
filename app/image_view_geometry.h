#pragma once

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

}  // namespace image_view_geometry
