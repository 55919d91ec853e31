/*
 * Computes the preview's sizes and rectangles from the values passed in, with no shared state.
 * postedViewState reduces a view report to what a render needs and calls visibleSourceRect, which
 * carries the visible rectangle through rotation and flips and turns its bottom-left origin into a
 * top-left one. fullPreviewSize and visiblePreviewArea then give buffer sizes, with zero sizes
 * where there is nothing to show.
 */
#include "engine/preview_geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

constexpr double kPreviewPixels = 307200.0;
constexpr double kMinViewSide = 320.0;

uint64_t even(uint64_t v) { return v % 2 ? v + 1 : v; }

struct Point {
  double x, y;
};

// Rotation by `degrees` about (cx, cy): translate, rotate, translate back, in the affine
// convention x' = a x + c y + tx, y' = b x + d y + ty.
struct Affine {
  double a, b, c, d, tx, ty;
  // The translation is the centre minus its rotated self, so the centre stays put: 90 degrees
  // about (2, 1) gives tx 3 and ty -1, and (2, 1) maps to itself.
  static Affine rotationAbout(double degrees, double cx, double cy) {
    const double r = degrees * std::numbers::pi / 180.0;
    const double cs = std::cos(r), sn = std::sin(r);
    return {cs, sn, -sn, cs, cx - (cs * cx - sn * cy), cy - (sn * cx + cs * cy)};
  }
  Point operator()(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
};

}  // namespace

ViewRect visibleSourceRect(const ImageViewState& view) {
  const ViewRect& f = view.frame;
  const ViewRect& v = view.visibleRect;
  const double r0 = view.rotationDegrees;
  const bool fh = view.flippedHorizontal, fv = view.flippedVertical;
  // Unflipped quarter turns need no trigonometry and stay free of its rounding. In a frame 100
  // high, a rectangle at y 10 with height 30 gets the top-left y 60.
  if (!fh && !fv) {
    if (r0 == 0) return {v.x, f.height - (v.y + v.height), v.width, v.height};
    if (r0 == 90)
      return {f.height - (v.y + v.height), f.width - (v.x + v.width), v.height, v.width};
    if (r0 == 180) return {f.width - (v.x + v.width), v.y, v.width, v.height};
    if (r0 == 270) return {v.y, v.x, v.height, v.width};
  }
  // The scaled image is measured in view units, hence the division by the backing scale; one that
  // is not positive counts as 1.
  const double k = view.backingScale > 0 ? view.backingScale : 1.0;
  const double sw = view.fullImageWidth * view.scale / k;
  const double sh = view.fullImageHeight * view.scale / k;
  double r = r0;
  // A single flip reverses the sense of rotation, so 30 degrees becomes 330; two flips cancel out
  // in this respect.
  if (fh != fv && r > 0) r = std::abs(r - 360.0);
  const Affine t1 = Affine::rotationAbout(r, f.width / 2, f.height / 2);
  const Affine t2 = Affine::rotationAbout(-r, sw / 2, sh / 2);
  double mx = INFINITY, my = INFINITY;
  for (Point corner : std::array<Point, 4>{{{0, 0}, {0, sh}, {sw, sh}, {sw, 0}}}) {
    const Point p = t2(corner);
    mx = std::min(mx, p.x);
    my = std::min(my, p.y);
  }
  // (0, sh) is the image's top-left corner with y pointing up. Taking off the smallest corner
  // coordinates places it in the turned image's bounding box, and t1 then brings it into the same
  // space as the visible corners, which are measured from it.
  const Point t2c = t2({0, sh});
  const Point o = t1({t2c.x - mx, t2c.y - my});
  const Point q00 = t1({v.x, v.y}), q10 = t1({v.x + v.width, v.y});
  const Point q01 = t1({v.x, v.y + v.height}), q11 = t1({v.x + v.width, v.y + v.height});
  double ox = 0, oy = 0, w = 0, h = 0;
  // Each quarter names the corners that end up leftmost, topmost, rightmost and lowest, which
  // bound the turned rectangle. From 0 to 90 these are q01, q11, q10 and q00. An angle outside 0
  // to 360 matches no branch and leaves a zero size.
  if (r >= 0 && r < 90) {
    ox = q01.x - o.x, oy = o.y - q11.y, w = std::abs(q10.x - q01.x), h = std::abs(q11.y - q00.y);
  } else if (r >= 90 && r < 180) {
    ox = q11.x - o.x, oy = o.y - q10.y, w = std::abs(q00.x - q11.x), h = std::abs(q10.y - q01.y);
  } else if (r >= 180 && r < 270) {
    ox = q10.x - o.x, oy = o.y - q00.y, w = std::abs(q01.x - q10.x), h = std::abs(q00.y - q11.y);
  } else if (r >= 270 && r < 360) {
    ox = q00.x - o.x, oy = o.y - q01.y, w = std::abs(q11.x - q00.x), h = std::abs(q01.y - q10.y);
  }
  // Flips mirror inside the scaled image: with sw 400, an ox of 50 and a width of 100 become 250.
  return {fh ? sw - (ox + w) : ox, fv ? sh - (oy + h) : oy, w, h};
}

PostedViewState postedViewState(const ImageViewState& view) {
  const double k = view.backingScale > 0 ? view.backingScale : 1.0;
  const double sw = view.fullImageWidth * view.scale / k;
  const double sh = view.fullImageHeight * view.scale / k;
  // Both sides must be short: 600 x 400 at 0.4 and backing scale 1 is 240 x 160 and gives the
  // empty state, while 1000 x 500 is 400 x 200 and does not.
  if (view.scale == -1.0f || (view.scale < 0.5f && sw < kMinViewSide && sh < kMinViewSide)) {
    return {};
  }
  return {view.scale, visibleSourceRect(view), view.visibleRect, k};
}

PreviewSize fullPreviewSize(uint64_t width, uint64_t height) {
  if (width == 0 || height == 0) return {};
  // Dividing both sides by the root of the area ratio keeps the proportions: 6000 x 4000 gives 679
  // x 453, made even as 680 x 454. Smaller sources are enlarged.
  const double x =
      std::sqrt(static_cast<double>(width) * static_cast<double>(height) / kPreviewPixels);
  return {even(static_cast<uint64_t>(std::lround(static_cast<double>(width) / x))),
          even(static_cast<uint64_t>(std::lround(static_cast<double>(height) / x)))};
}

VisiblePreviewArea visiblePreviewArea(const ViewRect& rect, double scale, uint64_t width,
                                        uint64_t height) {
  VisiblePreviewArea area;
  const double w = static_cast<double>(width), h = static_cast<double>(height);
  area.originX = std::max(0.0, rect.x);
  area.originY = std::max(0.0, rect.y);
  // With a source 1000 wide, origin 900 and width 200 leave 100. An origin past the edge makes
  // this negative.
  area.clippedWidth = w < area.originX + rect.width ? w - area.originX : rect.width;
  area.clippedHeight = h < area.originY + rect.height ? h - area.originY : rect.height;
  double tw = area.clippedWidth, th = area.clippedHeight;
  // Below full scale the buffer shrinks with the view, odd sides going up: 301 at 0.5 rounds to
  // 151, then 152. From scale 1 on it keeps the clipped size.
  if (scale < 1) {
    tw = std::round(tw * scale);
    th = std::round(th * scale);
    if (std::fmod(tw, 2.0) != 0) tw += 1;
    if (std::fmod(th, 2.0) != 0) th += 1;
  }
  // Zero or negative sides leave the target at 0 x 0, and no negative value reaches the unsigned
  // conversion.
  if (tw > 0 && th > 0) {
    area.targetWidth = static_cast<uint64_t>(tw);
    area.targetHeight = static_cast<uint64_t>(th);
  }
  return area;
}
