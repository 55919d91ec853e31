#include "app/imagewindow/thumb_image_layout.h"

#include <cmath>

namespace thumb_image_layout {
namespace {

// A full image of this shape (ratio × 1000, rounded) has thumbnails with a black border.
constexpr int64_t kBorderedRatio = 1504;
constexpr float kBorderInset = 3;

struct Turn {
  int quarters = 0;  // clockwise on screen
  double scaleX = 1, scaleY = 1;
};

// What each EXIF orientation code does to the drawing; `k` is the image's height / width, so
// that a quarter-turned image still fills the frame.
Turn turnFor(int32_t orientation, double k) {
  switch (orientation) {
    case 2:
      return {0, -1, 1};
    case 3:
      return {2, 1, 1};
    case 4:
      return {0, 1, -1};
    case 5:
      return {3, k, -k};
    case 6:
      return {1, k, k};
    case 7:
      return {1, k, -k};
    case 8:
      return {3, k, k};
    default:
      return {};
  }
}

// p' = centre + rotation · scale · (p - centre).
image_view_geometry::Affine turnAbout(const Rect& frame, const Turn& turn) {
  constexpr int kCos[] = {1, 0, -1, 0}, kSin[] = {0, 1, 0, -1};
  const double c = kCos[turn.quarters], s = kSin[turn.quarters];
  image_view_geometry::Affine affine;
  affine.m11 = c * turn.scaleX;
  affine.m12 = s * turn.scaleX;
  affine.m21 = -s * turn.scaleY;
  affine.m22 = c * turn.scaleY;
  const double cx = frame.x + frame.width / 2, cy = frame.y + frame.height / 2;
  affine.dx = cx - (affine.m11 * cx + affine.m21 * cy);
  affine.dy = cy - (affine.m12 * cx + affine.m22 * cy);
  return affine;
}

}  // namespace

void setImage(State& state, Size size, int32_t orientation, float mainImageAspectRatio) {
  const auto ratios = thumb_cell_geometry::aspectRatios(size.width, size.height,
                                                        mainImageAspectRatio);
  state.imageSize = size;
  state.imageAspectRatio = ratios.thumbnail;
  if (std::isfinite(mainImageAspectRatio) &&
      std::trunc(double(mainImageAspectRatio) * 1000 + 0.5) == kBorderedRatio)
    state.nikonOffset = kBorderInset;
  state.mainImageAspectRatio = ratios.mainImage;
  state.imageOrientation = orientation;
}

void setImageToGeneric(State& state, Size size) {
  state.imageSize = size;
  state.imageOrientation = 1;
  state.imageAspectRatio = 0;
  state.mainImageAspectRatio = 0;
}

std::optional<Drawing> drawing(const State& state, Size bounds) {
  const Size image = state.imageSize;
  if (!(image.width > 0 && image.height > 0 && bounds.width > 0 && bounds.height > 0))
    return std::nullopt;
  Drawing plan;
  // Fitting needs no cut: equal (zero) ratios.
  plan.frame = thumb_cell_geometry::placeThumbnail({0, 0, bounds.width, bounds.height}, image, 1,
                                                   {})
                   .destination;
  plan.turn = turnAbout(plan.frame, turnFor(state.imageOrientation, image.height / image.width));
  const float thumb = state.imageAspectRatio, main = state.mainImageAspectRatio;
  // Without both shapes known there is nothing to cut to.
  if (thumb == main || !(thumb > 0 && main > 0)) return plan;
  const double q = double(main) / thumb, inset = state.nikonOffset;
  const Rect& f = plan.frame;
  const double sx = bounds.width / image.width, sy = bounds.height / image.height;
  if (sy >= sx) {
    const double height = std::trunc(f.height / q - inset - 2);
    plan.clip = Rect{f.x + inset, std::trunc(f.y + (f.height - height) / 2),
                     f.width - 2 * inset, height};
  } else {
    const double width = std::trunc(f.width * q - inset);
    plan.clip = Rect{std::trunc(f.x + (f.width - width) / 2 + 2), f.y + inset, width,
                     f.height - 2 * inset};
  }
  return plan;
}

}  // namespace thumb_image_layout
