#pragma once

#include <array>
#include <cstdint>

// Where a thumbnail cell draws its parts. Coordinates grow downward from the cell's top left,
// as the strip draws.
namespace thumb_cell_geometry {

struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};
struct Size {
  double width = 0, height = 0;
  bool operator==(const Size&) const = default;
};
struct Point {
  double x = 0, y = 0;
};

// A cell of a strip `height` high.
Size cellSize(double height);

// Truncates to 2 decimals (1.3333 -> 1.33).
float cutToTwoDecimals(double value);

// The aspect ratios a cell keeps for its thumbnail: the thumbnail's own, and the developed
// image's, turned to the thumbnail's orientation when one is landscape and the other portrait.
struct AspectRatios {
  float thumbnail = 0;
  float mainImage = 0;
};
AspectRatios aspectRatios(double thumbWidth, double thumbHeight, float mainImageAspectRatio);

// The parts of a cell with frame `frame`.
struct Layout {
  Rect inset;           // the frame less the margin around the thumbnail
  double markSize = 0;  // height of the star row, the badge and the check mark
  Rect imageBox;        // the inset rectangle less the star row
};
Layout layout(const Rect& frame);

// The thumbnail's source and destination: fitted into the image box, turned for EXIF
// orientations 5-8 (destination in the turned space) and cut where the thumbnail's shape
// differs from the developed image's.
struct Placement {
  Rect source;
  Rect destination;
};
Placement placeThumbnail(const Rect& imageBox, Size thumbnail, int32_t orientation,
                         const AspectRatios& ratios);

// The star rectangles for a rating (none for 0 or less, at most five).
struct StarRow {
  int count = 0;
  std::array<Rect, 5> stars{};
};
StarRow starRow(const Layout& layout, double rating);

// The five points of a star in `rect`, in drawing order (a pentagram).
std::array<Point, 5> starPoints(const Rect& rect);

}  // namespace thumb_cell_geometry
