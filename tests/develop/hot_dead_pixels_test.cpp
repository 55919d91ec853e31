#include "develop/noise/hot_dead_pixels.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "tests/denoise/noise_fixture.h"

namespace {

// A 3 x 3 image, every channel alike: eight neighbours around a centre sample.
uint16_t filtered_centre(uint16_t centre, const std::array<uint16_t, 8>& neighbours, int hot,
                         int dead) {
  std::vector<uint16_t> image;
  for (size_t i = 0, n = 0; i < 9; ++i) {
    const uint16_t v = i == 4 ? centre : neighbours[n++];
    image.insert(image.end(), {v, v, v});
  }
  rgb_hot_dead_filter(3, 3, image.data(), image.data(), hot, dead);
  EXPECT_EQ(image[12], image[13]);
  return image[12];
}

TEST(HotDeadPixels, KnownAnswers) {
  const std::array<uint16_t, 8> flat = {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000};
  const std::array<uint16_t, 8> ramp = {1000, 1100, 1200, 1300, 1400, 1500, 1600, 1700};
  const std::array<uint16_t, 8> spread = {900, 1000, 1200, 1300, 1500, 1600, 1800, 2000};
  const std::array<uint16_t, 8> bright = {30000, 30000, 30000, 30000, 30000, 30000, 30000, 30000};
  struct Case {
    uint16_t centre;
    std::array<uint16_t, 8> neighbours;
    int hot, dead;
    uint16_t result;
  } cases[] = {
      {60000, flat, 0, 7, 1000},    {60000, ramp, 0, 7, 1350},    {4655, spread, 0, 7, 4655},
      {4656, spread, 0, 7, 4656},   {6555, spread, 0, 7, 1400},   {100, bright, 7, 0, 30000},
      {20000, bright, 7, 0, 30000}, {20000, bright, 7, 3, 20000}, {60000, flat, 7, 7, 60000},
      {60000, flat, -1, 0, 60000},  {100, bright, 0, -1, 100},
  };
  for (const Case& c : cases)
    EXPECT_EQ(filtered_centre(c.centre, c.neighbours, c.hot, c.dead), c.result)
        << c.centre << " hot " << c.hot << " dead " << c.dead;
}

// Pairs and triples of equal hot samples in a flat field go, a 2 x 2 block stays, the outer
// rows and columns never change, and one and eight processors give the same bytes.
TEST(HotDeadPixels, ClustersEdgesAndProcessorCounts) {
  const int w = 40, h = 60;
  std::vector<uint16_t> image(w * h * 3, 1000);
  auto set = [&](int x, int y) {
    for (int k = 0; k < 3; ++k) image[(y * w + x) * 3 + k] = 60000;
  };
  set(5, 5), set(6, 5);                                // a pair
  set(20, 10), set(21, 10), set(22, 10);               // a row of three
  set(10, 30), set(10, 31), set(11, 31);               // an L of three
  set(30, 40), set(31, 40), set(30, 41), set(31, 41);  // a 2 x 2 block
  set(0, 20), set(39, 50);                             // on the edges
  auto [one, eight] = on_one_and_eight<std::vector<uint16_t>>([&] {
    std::vector<uint16_t> out = image;
    rgb_hot_dead_filter(w, h, out.data(), out.data(), 0, 7);
    return out;
  });
  EXPECT_EQ(one, eight);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool kept =
          (x >= 30 && x <= 31 && y >= 40 && y <= 41) || (x == 0 && y == 20) || (x == 39 && y == 50);
      EXPECT_EQ(one[(y * w + x) * 3], kept ? 60000 : 1000) << x << "," << y;
    }
}

}  // namespace
