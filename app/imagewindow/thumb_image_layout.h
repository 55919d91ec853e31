#pragma once

#include <cstdint>
#include <optional>

#include "app/imagewindow/image_view_geometry.h"
#include "app/imagewindow/thumb_cell_geometry.h"

// The standalone thumbnail view: one thumbnail fitted into the view, turned by its EXIF
// orientation and cut to the shape of the full image it stands for. Coordinates grow downward.
namespace thumb_image_layout {

using thumb_cell_geometry::Rect;
using thumb_cell_geometry::Size;

struct State {
  Size imageSize;
  int32_t imageOrientation = 1;
  float imageAspectRatio = 0;
  float mainImageAspectRatio = 0;
  // An extra inset of the cut, kept once a full image of one camera family's 1.504 shape was seen.
  float nikonOffset = 0;
};

// A thumbnail of `size` standing for a full image of `mainImageAspectRatio` (width / height).
void setImage(State& state, Size size, int32_t orientation, float mainImageAspectRatio);
// The placeholder of `size`, upright and drawn whole.
void setImageToGeneric(State& state, Size size);

struct Drawing {
  Rect frame;                         // where the unturned thumbnail is drawn
  image_view_geometry::Affine turn;   // the orientation, about the frame's centre
  std::optional<Rect> clip;           // the cut to the full image's shape
};
// Nothing for an empty view or an image without pixels.
std::optional<Drawing> drawing(const State& state, Size bounds);

}  // namespace thumb_image_layout
