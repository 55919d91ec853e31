#include "engine/superccd_rotation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/dispatch/cpu_count.h"

namespace {

TEST(SuperCcdRotation, OutputSizeTableRowByRow) {
  const struct {
    int32_t width;
    SourceSize size;
  } rows[] = {
      {2500, {2012, 1512}}, {2524, {2034, 1524}}, {3232, {2592, 1944}}, {3583, {3024, 2016}},
      {3584, {3024, 2016}}, {3588, {2848, 2136}}, {3592, {2848, 2136}}, {4292, {3456, 2592}},
      {4796, {3840, 2880}}, {7680, {5504, 3856}},
  };
  for (const auto& row : rows) {
    const std::optional<SourceSize> size = superccdOutputSize(row.width);
    ASSERT_TRUE(size) << row.width;
    EXPECT_EQ(*size, row.size) << row.width;
  }
  for (const int32_t width : {0, 2496, 3000, 3585, 4288})
    EXPECT_FALSE(superccdOutputSize(width)) << width;
}

TEST(SuperCcdRotation, CropWindowTableRowByRow) {
  const struct {
    uint64_t width;
    SuperCcdWindow window;
  } rows[] = {
      {2496, {488, 2000, 242, 2254}}, {2520, {496, 2020, 242, 2276}},
      {3228, {642, 2586, 320, 2912}}, {3579, {786, 2802, 278, 3302}},
      {3580, {786, 2802, 278, 3302}}, {3584, {724, 2860, 368, 3216}},
      {3588, {724, 2860, 368, 3216}}, {4288, {852, 3444, 414, 3870}},
      {4792, {955, 3835, 476, 4316}},
  };
  for (const auto& row : rows) {
    const std::optional<SuperCcdWindow> window = superccdCropWindow(row.width);
    ASSERT_TRUE(window) << row.width;
    EXPECT_EQ(*window, row.window) << row.width;
  }
  for (const uint64_t width : {0u, 2500u, 3581u, 7676u})
    EXPECT_FALSE(superccdCropWindow(width)) << width;
}

TEST(SuperCcdRotation, WindowIsTheCamerasOrTheOutputCentred) {
  // Every camera window has its width's output size.
  const std::optional<SuperCcdWindow> camera =
      superccdWindowFor(4288, {4288, 4287}, {3456, 2592});
  ASSERT_TRUE(camera);
  EXPECT_EQ(*camera, (SuperCcdWindow{852, 3444, 414, 3870}));
  // The widest sensor has an output but no window: the output centred.
  const std::optional<SuperCcdWindow> centred =
      superccdWindowFor(7676, {7676, 7675}, {5504, 3856});
  ASSERT_TRUE(centred);
  EXPECT_EQ(*centred, (SuperCcdWindow{1909, 5765, 1086, 6590}));
  // A window that the smoothing would read beyond the image is refused.
  EXPECT_FALSE(superccdWindowFor(100, {100, 99}, {98, 40}));
  EXPECT_FALSE(superccdWindowFor(100, {100, 99}, {120, 40}));
}

// The diamond turned clockwise: a plane that rises to the right and falls downwards comes out
// rising along one diagonal. Cubic interpolation keeps a plane, and so does every smoothing.
TEST(SuperCcdRotation, TurnsTheDiamondClockwiseAboutItsCentre) {
  const SourceSize image{64, 63};
  const double cx = 32.0, cy = 31.5;
  auto plane = [&](double x, double y, int k) {  // x, y: pixel centres
    return 30000.0 + (k + 1) * 60.0 * (x - cx) - 25.0 * (y - cy);
  };
  std::vector<uint16_t> diamond(image.width * image.height * 3);
  for (uint64_t y = 0; y < image.height; ++y)
    for (uint64_t x = 0; x < image.width; ++x)
      for (int k = 0; k < 3; ++k)
        diamond[(y * image.width + x) * 3 + k] =
            static_cast<uint16_t>(std::lround(plane(x + 0.5, y + 0.5, k)));
  const std::optional<SuperCcdWindow> window = superccdWindowFor(64, image, {20, 16});
  ASSERT_TRUE(window);
  std::vector<uint16_t> picture(20 * 16 * 3);
  ASSERT_TRUE(cutSuperccdPicture(diamond.data(), image, *window, picture.data()));
  const double c = std::sqrt(0.5);
  for (uint64_t y = 0; y < 16; ++y) {
    for (uint64_t x = 0; x < 20; ++x) {
      // An upright pixel shows the diamond at the clockwise turn undone.
      const double dx = static_cast<double>(window->left + x) + 0.5 - cx;
      const double dy = static_cast<double>(window->top + y) + 0.5 - cy;
      for (int k = 0; k < 3; ++k) {
        const double expected = plane(cx + (dx + dy) * c, cy + (dy - dx) * c, k);
        EXPECT_NEAR(picture[(y * 20 + x) * 3 + k], expected, 2.0) << x << "," << y << " " << k;
      }
    }
  }
}

// A 5 x 5 upright neighbourhood of one pixel: the green of the row and of the column around
// it choose the smoothing.
TEST(SuperCcdRotation, SmoothingFollowsTheFlatterDirectionOfGreen) {
  struct Case {
    const char* name;
    int32_t acrossStep, downStep;  // green change per pixel along the row and down the column
    uint16_t expectedRed;
  };
  // Red: 800 at the pixel, 1600 left and right, 2400 two away; 400 above and below, 0 two away.
  // Along the row: ((800 + 3200) x 2 + 4800) / 8 = 1600; down the column: ((800 + 800) x 2) / 8
  // = 400; across both: (800 + 3200 + 3200) / 8 = 900.
  const Case cases[] = {
      {"flat along the row", 10, 300, 1600},
      {"flat down the column", 300, 10, 400},
      {"moderate", 60, 10, 900},
      {"flat", 20, 0, 800},
  };
  for (const Case& c : cases) {
    std::vector<uint16_t> upright(5 * 5 * 3);
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 5; ++x) {
        uint16_t* p = &upright[(y * 5 + x) * 3];
        const int dx = std::abs(x - 2), dy = std::abs(y - 2);
        p[0] = static_cast<uint16_t>(dy == 0 ? 800 * (dx + 1) : (dx == 0 ? 800 - 400 * dy : 0));
        p[1] = static_cast<uint16_t>(10000 + c.acrossStep * x + c.downStep * y);
        p[2] = 5000;
      }
    }
    uint16_t out[3];
    smoothSuperccdWindow(upright.data(), {1, 1}, out);
    EXPECT_EQ(out[0], c.expectedRed) << c.name;
    EXPECT_EQ(out[2], 5000) << c.name;
  }
}

TEST(SuperCcdRotation, SamePictureOnOneAndEightThreads) {
  const SourceSize image{300, 299};
  std::vector<uint16_t> diamond(image.width * image.height * 3);
  for (size_t i = 0; i < diamond.size(); ++i)
    diamond[i] = static_cast<uint16_t>((i * 7919 + (i / 900) * 13) % 60000);
  const std::optional<SuperCcdWindow> window = superccdWindowFor(300, image, {200, 150});
  ASSERT_TRUE(window);
  std::vector<uint16_t> pictures[2];
  for (const int index : {0, 1}) {
    dispatch::ScopedCpuCount count(index == 0 ? 1 : 8);
    pictures[index].resize(200 * 150 * 3);
    ASSERT_TRUE(cutSuperccdPicture(diamond.data(), image, *window, pictures[index].data()));
  }
  EXPECT_EQ(pictures[0], pictures[1]);
}

}  // namespace
