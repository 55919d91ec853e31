// A colour well's hue: picked colours reduce to a hue fraction, pure colours of a hue, and a
// well turned to a new hue keeping its saturation and brightness.
#include "app/settingspanel/toning_colors.h"

#include <gtest/gtest.h>

namespace {

TEST(ToningColors, HueOfAPickedColour) {
  const std::pair<WellColor, int32_t> cases[] = {
      {{1, 0, 0}, 0},   {{1, 1, 0}, 60},         {{0, 1, 0}, 120},   {{0, 0, 1}, 240},
      {{1, 0, 1}, 300}, {{0.4f, 0.4f, 0.4f}, 0}, {{1, 0.5f, 0}, 30}, {{0.2f, 0.1f, 0.4f}, 260},
  };
  for (const auto& [color, degrees] : cases)
    EXPECT_EQ(hueDegrees(hueFraction(color)), degrees) << color.red << color.green << color.blue;
}

TEST(ToningColors, PureColoursAndNewHues) {
  EXPECT_EQ(pureHueColor(0.5f), (WellColor{0, 1, 1}));
  EXPECT_EQ(pureHueColor(1.0f), (WellColor{1, 0, 0}));
  EXPECT_EQ(pureHueColor(2.0f), std::nullopt);
  EXPECT_EQ(pureHueColor(-0.01f), std::nullopt);
  // Saturation and brightness stay: a half-saturated dim red turned to green.
  const WellColor green = withHue({0.8f, 0.4f, 0.4f}, 120);
  EXPECT_FLOAT_EQ(green.red, 0.4f);
  EXPECT_FLOAT_EQ(green.green, 0.8f);
  EXPECT_NEAR(green.blue, 0.4f, 1e-6f);
  EXPECT_EQ(withHue({1, 0, 0}, 90), (WellColor{0.5f, 1, 0}));
  EXPECT_EQ(withHue({0.2f, 0.2f, 0.2f}, 90), (WellColor{0.2f, 0.2f, 0.2f}));
  EXPECT_EQ(withHue({1, 0, 0}, -30), (WellColor{1, 0, 0}));  // outside the circle: kept
}

}  // namespace
