/*
 * Works out where the parts of a thumbnail cell go: the inset frame, the image box, the strip of
 * marks below it and the stars. layout() comes first, as its image box is what a thumbnail is
 * fitted into and its inset frame places the stars. aspectRatios() supplies the pair of ratios by
 * which placeThumbnail() decides whether to trim the thumbnail to the main image's shape. All of
 * it is plain arithmetic without state.
 */
#include "app/imagewindow/thumb_cell_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace thumb_cell_geometry {
namespace {

constexpr double kMinMark = 8.0;
constexpr double kMarkShare = 0.08;
constexpr double kMinInset = 7.0, kMaxInset = 10.0, kInsetShare = 0.1;
constexpr int kMaxStars = 5;

// 8% of the height but at least 8: a height of 50 gives 8, one of 200 gives 16.
double markSizeFor(double height) { return std::max(kMinMark, kMarkShare * height); }

// Orientations 5 to 8 are the EXIF ones that swap width and height.
bool isQuarterTurn(int32_t orientation) { return orientation >= 5 && orientation <= 8; }

}  // namespace

Size cellSize(double height) { return {height - 2 * markSizeFor(height), height}; }

// Ratios cut this way compare equal despite small differences: 1.501 and 1.508 both become 1.50,
// so no trimming follows.
float cutToTwoDecimals(double value) {
  return static_cast<float>(std::trunc(value * 100.0) / 100.0);
}

AspectRatios aspectRatios(double thumbWidth, double thumbHeight, float mainImageAspectRatio) {
  AspectRatios ratios;
  if (thumbWidth <= 0 || thumbHeight <= 0) return ratios;
  ratios.thumbnail = cutToTwoDecimals(static_cast<float>(thumbWidth / thumbHeight));
  ratios.mainImage = cutToTwoDecimals(mainImageAspectRatio);
  // One image lies while the other stands, so the main ratio is turned over to match: thumbnail
  // 1.5 with main 0.5 gives 2. The test for more than 0 keeps the division valid.
  if ((ratios.thumbnail > 1 && ratios.mainImage < 1 && ratios.mainImage > 0) ||
      (ratios.thumbnail < 1 && ratios.mainImage > 1)) {
    ratios.mainImage = 1.0f / ratios.mainImage;
  }
  return ratios;
}

Layout layout(const Rect& frame) {
  // A tenth of the width, rounded and held between 7 and 10: 50 gives 7, 80 gives 8, 200 gives 10.
  const double inset =
      std::max(kMinInset, std::min(kMaxInset, std::trunc(kInsetShare * frame.width + 0.5)));
  Layout parts;
  parts.inset = {frame.x + inset, frame.y + inset, frame.width - 2 * inset,
                 frame.height - 2 * inset};
  parts.markSize = markSizeFor(parts.inset.height);
  parts.imageBox = {parts.inset.x, parts.inset.y, parts.inset.width,
                    parts.inset.height - parts.markSize};
  return parts;
}

Placement placeThumbnail(const Rect& box, Size thumbnail, int32_t orientation,
                         const AspectRatios& ratios) {
  Placement placed;
  const double tw = thumbnail.width, th = thumbnail.height;
  placed.source = {0, 0, tw, th};
  Rect d = box;
  if (isQuarterTurn(orientation)) {
    // Swaps the sides about the same centre, so that a quarter turn brings the area back onto the
    // box: 100 by 80 at the origin becomes 80 by 100 at (10, -10).
    d = {box.x + (box.width - box.height) / 2, box.y + (box.height - box.width) / 2, box.height,
         box.width};
  }
  if (tw <= 0 || th <= 0) {
    placed.destination = d;
    return placed;
  }
  const double rx = d.width / tw, ry = d.height / th;
  // The smaller scale wins, so the whole thumbnail fits: 160 by 120 in a box of 100 by 100 becomes
  // 100 by 75, moved down by 12.5.
  if (ry > rx) {
    const double height = th * rx;
    d.y += (d.height - height) / 2;
    d.height = height;
  } else {
    const double width = tw * ry;
    d.x += (d.width - width) / 2;
    d.width = width;
  }
  if (ratios.thumbnail != ratios.mainImage && ratios.thumbnail > 0 && ratios.mainImage > 0) {
    // Source and destination are trimmed by the same factor to keep the scale nearly equal. For
    // that 160 by 120 thumbnail (1.33) and a main ratio of 1.5, q is about 1.128: the source keeps
    // 104 rows from row 8, the destination 64 from 18.
    const double q = static_cast<double>(ratios.mainImage) / ratios.thumbnail;
    if (tw >= th) {
      const double hs = std::trunc(th / q - 2), hd = std::trunc(d.height / q - 2);
      placed.source = {0, std::trunc((th - hs) / 2), tw, hs};
      d = {d.x, std::trunc(d.y + (d.height - hd) / 2), d.width, hd};
    } else {
      const double ws = std::trunc(tw * q), wd = std::trunc(d.width * q);
      placed.source = {std::trunc((tw - ws) / 2 + 2), 0, ws, th};
      d = {std::trunc(d.x + (d.width - wd) / 2 + 2), d.y, wd, d.height};
    }
  }
  placed.destination = d;
  return placed;
}

StarRow starRow(const Layout& parts, double rating) {
  StarRow row;
  const double stars = std::trunc(rating);
  // Ratings below 1 and NaN give an empty row.
  if (!(stars > 0)) return row;
  // Limited before the cast, so a huge rating cannot overflow the int, and 7.8 shows five stars.
  row.count = static_cast<int>(std::min<double>(stars, kMaxStars));
  const double s = markSizeFor(parts.inset.height);
  const double left =
      std::trunc(0.5 * parts.inset.width) + parts.inset.x - std::trunc(0.5 * s * row.count);
  const double top = parts.inset.y + parts.inset.height - std::trunc(s - 2);
  for (int i = 0; i < row.count; ++i) row.stars[static_cast<size_t>(i)] = {left + i * s, top, s, s};
  return row;
}

// Joined in this order the outline crosses itself, so an even-odd fill would leave the middle
// empty.
std::array<Point, 5> starPoints(const Rect& rect) {
  const double cx = rect.x + rect.width / 2, cy = rect.y + rect.height / 2;
  const double rx = rect.width / 2, ry = rect.height / 2;
  // The angle b is a quarter turn back, which is the top where y grows downwards: a 10 by 10
  // rectangle at the origin starts at (5, 0).
  const double a = 2 * std::numbers::pi / 5, b = -std::numbers::pi / 2;
  // Every second vertex of a pentagon, starting at the top.
  constexpr std::array<int, 5> kVertexOrder = {0, 2, 4, 1, 3};
  std::array<Point, 5> points;
  for (size_t i = 0; i < points.size(); ++i) {
    const double t = b + kVertexOrder[i] * a;
    points[i] = {cx + rx * std::cos(t), cy + ry * std::sin(t)};
  }
  return points;
}

}  // namespace thumb_cell_geometry
