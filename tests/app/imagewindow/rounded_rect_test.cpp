/*
 * Checks how far a corner radius is cut down: at 100 by 20 a radius of 15 becomes 10, while
 * negative and NaN radii become 0.
 */
#include "app/imagewindow/rounded_rect.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(RoundedRectTest, TheRadiusIsAtMostHalfTheShorterSide) {
  const struct {
    double width, height, radius, used;
  } cases[] = {{100, 20, 15, 10}, {20, 100, 15, 10}, {100, 100, 15, 15}, {100, 20, 0, 0},
               {100, 20, -3, 0},  {100, 20, std::numeric_limits<double>::quiet_NaN(), 0}};
  for (const auto& c : cases)
    EXPECT_EQ(roundedRectRadius(c.width, c.height, c.radius), c.used)
        << c.width << " x " << c.height << " r " << c.radius;
}

}  // namespace
