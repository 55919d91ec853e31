#include "develop/vibrance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace {

using Pixel = std::array<uint16_t, 3>;

Pixel vibrant(const Pixel& in, float amount) {
  Pixel out;
  apply_vibrance(in.data(), out.data(), 1, amount);
  return out;
}

// Spread between the largest and smallest sample over the largest.
double saturation(const Pixel& p) {
  const auto [low, high] = std::minmax({p[0], p[1], p[2]});
  return high == 0 ? 0.0 : static_cast<double>(high - low) / high;
}

// Vibrance raises a dull patch's saturation by more than a saturated one's, spares skin hues
// against a blue of the same saturation, mutes with a negative amount and keeps greys.
TEST(Vibrance, RaisesDullColoursMostAndSparesSkin) {
  const Pixel dull{30000, 34000, 38000};       // a dull blue
  const Pixel saturated{8000, 20000, 50000};   // a saturated blue
  const Pixel skin{44000, 36000, 32000};       // an orange-pink of the dull blue's saturation
  const Pixel dull_blue{32000, 36000, 44000};  // that saturation, blue
  const double dull_gain = saturation(vibrant(dull, 0.5f)) - saturation(dull);
  const double saturated_gain = saturation(vibrant(saturated, 0.5f)) - saturation(saturated);
  EXPECT_GT(dull_gain, 0.0);
  EXPECT_GT(dull_gain, 2 * std::max(saturated_gain, 0.0));
  const double skin_gain = saturation(vibrant(skin, 0.5f)) - saturation(skin);
  const double blue_gain = saturation(vibrant(dull_blue, 0.5f)) - saturation(dull_blue);
  EXPECT_GT(skin_gain, 0.0);
  EXPECT_LT(skin_gain, 0.5 * blue_gain);
  EXPECT_LT(saturation(vibrant(dull, -0.5f)), saturation(dull));
  EXPECT_EQ(vibrant(dull, 0.0f), dull);
  for (const uint16_t grey : {0, 20000, 65535})
    EXPECT_EQ(vibrant({grey, grey, grey}, 1.0f), (Pixel{grey, grey, grey}));
}

}  // namespace
