#include "ui/imagewindow/rounded_rect_path.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

QPainterPath qtRoundedRect(const QRectF& rect, double radius) {
  QPainterPath path;
  path.addRoundedRect(rect, radius, radius);
  return path;
}

// 100 x 20 with radius 15 rounds with 10: quarter circles, where Qt alone would give elliptic
// corners 15 wide and 10 high.
TEST(RoundedRectPath, CornersAreQuarterCirclesOfTheUsedRadius) {
  const QRectF rect(3, 4, 100, 20);
  EXPECT_EQ(roundedRectPainterPath(rect, 15), qtRoundedRect(rect, 10));
  EXPECT_NE(roundedRectPainterPath(rect, 15), qtRoundedRect(rect, 15));
  EXPECT_EQ(roundedRectPainterPath(QRectF(0, 0, 40, 40), 3),
            qtRoundedRect(QRectF(0, 0, 40, 40), 3));
}

TEST(RoundedRectPath, PlainAndEmptyRectangles) {
  const QRectF rect(1, 2, 10, 20);
  QPainterPath plain;
  plain.addRect(rect);
  for (double radius : {0.0, -3.0, std::numeric_limits<double>::quiet_NaN()})
    EXPECT_EQ(roundedRectPainterPath(rect, radius), plain) << radius;
  for (const QRectF& empty : {QRectF(0, 0, 0, 20), QRectF(0, 0, 20, -1), QRectF(5, 5, -10, -10)})
    EXPECT_TRUE(roundedRectPainterPath(empty, 5).isEmpty());
}

}  // namespace
