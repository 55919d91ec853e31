/*
 * Checks the arithmetic that places a thumbnail and its marks in a strip cell. A cell size gives
 * the cell rectangle, layout() divides that into parts, and placeThumbnail() and starRow() work
 * from those parts. The aspect ratios decide which rows of a preview are used before it is fitted
 * to the box.
 */
#include "app/imagewindow/thumb_cell_geometry.h"

#include <gtest/gtest.h>

namespace {

using namespace thumb_cell_geometry;

TEST(ThumbCellGeometryTest, CellWidthLeavesRoomForTheMarks) {
  EXPECT_EQ(cellSize(100), (Size{84, 100}));  // margins of 8 below 100 points
  EXPECT_EQ(cellSize(200), (Size{168, 200}));
}

TEST(ThumbCellGeometryTest, RatiosAreCutToTwoDecimalsAndTurnedToTheThumbnail) {
  EXPECT_FLOAT_EQ(cutToTwoDecimals(1.3333), 1.33f);
  EXPECT_FLOAT_EQ(cutToTwoDecimals(0.6666), 0.66f);
  const AspectRatios landscape = aspectRatios(150, 100, 0.6666f);
  EXPECT_FLOAT_EQ(landscape.thumbnail, 1.5f);
  // 0.6666 is cut to 0.66 first and then inverted, because the thumbnail is landscape; inverting
  // before the cut would give 1.5.
  EXPECT_NEAR(landscape.mainImage, 1 / 0.66, 1e-5);
  const AspectRatios same = aspectRatios(160, 120, 1.5f);
  EXPECT_FLOAT_EQ(same.thumbnail, 1.33f);
  EXPECT_FLOAT_EQ(same.mainImage, 1.5f);
}

TEST(ThumbCellGeometryTest, AMismatchedPreviewIsCutToTheImagesShape) {
  const thumb_cell_geometry::Layout parts = layout({0, 0, 168, 200});
  // 160 x 120 with the main ratio 1.5: a band of 104 rows from row 8.
  Placement placed = placeThumbnail(parts.imageBox, {160, 120}, 1, aspectRatios(160, 120, 1.5f));
  EXPECT_EQ(placed.source, (Rect{0, 8, 160, 104}));
  // 150 x 100 with the main ratio 0.6666: a band of 97 rows from row 1.
  placed = placeThumbnail(parts.imageBox, {150, 100}, 1, aspectRatios(150, 100, 0.6666f));
  EXPECT_EQ(placed.source.y, 1);
  EXPECT_EQ(placed.source.height, 97);
}

TEST(ThumbCellGeometryTest, TheThumbnailFitsItsBoxCentred) {
  const thumb_cell_geometry::Layout parts = layout({0, 0, 168, 200});
  // 10 points come off each side: 168 - 20 = 148 and 200 - 20 = 180.
  EXPECT_EQ(parts.inset, (Rect{10, 10, 148, 180}));
  EXPECT_DOUBLE_EQ(parts.markSize, 14.4);
  const Placement placed = placeThumbnail(parts.imageBox, {300, 200}, 1, {1.5f, 1.5f});
  EXPECT_DOUBLE_EQ(placed.destination.width, 148);
  EXPECT_DOUBLE_EQ(placed.destination.height, 148 / 1.5);
  EXPECT_DOUBLE_EQ(placed.destination.y, 10 + (parts.imageBox.height - 148 / 1.5) / 2);
  // A quarter turn fits the turned box.
  const Placement turned = placeThumbnail(parts.imageBox, {300, 200}, 6, {1.5f, 1.5f});
  // The destination is measured in the turned frame, so its width runs along the box's height.
  EXPECT_DOUBLE_EQ(turned.destination.width, parts.imageBox.height);
}

TEST(ThumbCellGeometryTest, StarsFollowTheWholeRating) {
  const thumb_cell_geometry::Layout parts = layout({0, 0, 168, 200});
  const struct {
    double rating;
    int stars;
  } cases[] = {{0, 0}, {-99, 0}, {2.9, 2}, {5, 5}, {7, 5}};
  // Fractions are dropped, not rounded, and the count stays within 0 to 5.
  for (const auto& c : cases) EXPECT_EQ(starRow(parts, c.rating).count, c.stars) << c.rating;
  const StarRow two = starRow(parts, 2);
  EXPECT_DOUBLE_EQ(two.stars[1].x - two.stars[0].x, parts.markSize);
  // Half the inset's width plus its left edge is the centre, 84. Two stars of 14.4 reach 14.4 to
  // its left, but the row starts on the whole point 70, not at 69.6.
  EXPECT_DOUBLE_EQ(two.stars[0].x, 74 + 10 - 14);  // centred under the thumbnail
}

TEST(ThumbCellGeometryTest, TheStarStartsAtItsTopPoint) {
  const auto points = starPoints({0, 0, 10, 10});
  EXPECT_NEAR(points[0].x, 5, 1e-9);
  EXPECT_NEAR(points[0].y, 0, 1e-9);
  // A pentagram: the second point is the lower right one.
  EXPECT_GT(points[1].x, 5);
  EXPECT_GT(points[1].y, 5);
}

}  // namespace
