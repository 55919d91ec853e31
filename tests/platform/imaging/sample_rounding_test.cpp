/*
 * Checks that rounding a float to a 16-bit sample clamps it to 0 and the ceiling and sends halves
 * to the even neighbour.
 */
#include "platform/imaging/sample_rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

TEST(RoundedSample, HoldsToTheRangeAndRoundsHalfToEven) {
  struct Case {
    float value, ceiling;
    uint16_t expected;
  };
  // 0.49999997 catches rounding done by adding 0.5 and truncating, since that float sum is already
  // 1.
  const Case cases[] = {
      {-3.0f, 65535.0f, 0},      {-0.0f, 65535.0f, 0},        {0.49999997f, 65535.0f, 0},
      {0.5f, 65535.0f, 0},       {1.5f, 65535.0f, 2},         {2.5f, 65535.0f, 2},
      {2.5000002f, 65535.0f, 3}, {65534.5f, 65535.0f, 65534}, {65535.4f, 65535.0f, 65535},
      {1.0e9f, 65535.0f, 65535}, {4095.5f, 4095.0f, 4095},    {4094.5f, 4095.0f, 4094},
  };
  for (const Case& c : cases) EXPECT_EQ(rounded_sample(c.value, c.ceiling), c.expected) << c.value;
}

// Every float of a stretch at each end of the range rounds as the library does.
TEST(RoundedSample, MatchesNearbyintOnEveryFloatNearTheEnds) {
  const float stretches[][2] = {{0.5f, 2.5f}, {65530.0f, 65536.0f}};
  for (const auto& [start, stop] : stretches) {
    // Steps towards stop + 1 so that v can pass stop and end the loop; stepping towards stop
    // itself would stay there forever.
    for (float v = start; v <= stop; v = std::nextafter(v, stop + 1.0f)) {
      const auto expected = static_cast<uint16_t>(std::nearbyint(std::min(v, 65535.0f)));
      ASSERT_EQ(rounded_sample(v, 65535.0f), expected) << v;
    }
  }
}

}  // namespace
