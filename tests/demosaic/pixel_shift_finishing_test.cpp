#include "demosaic/pixel_shift_finishing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "demosaic/half_pixel_recentring.h"
#include "platform/dispatch/cpu_count.h"

namespace {

// Large enough that a pixel can lie beyond the reach of the edges and of another pixel: the
// shift reaches 5 pixels and each deconvolution step 2 more.
constexpr int64_t kSide = 96;
constexpr int64_t kReach = 20;

uint16_t& at(std::vector<uint16_t>& rgb, int64_t w, int64_t y, int64_t x, int c) {
  return rgb[size_t((y * w + x) * 3 + c)];
}
uint16_t sample(const std::vector<uint16_t>& rgb, int64_t w, int64_t y, int64_t x, int c) {
  return rgb[size_t((y * w + x) * 3 + c)];
}

// A ramp rising 40 a column and 8 a row, differently offset in each channel.
std::vector<uint16_t> ramp(int64_t w, int64_t h) {
  std::vector<uint16_t> rgb(size_t(w * h * 3));
  for (int64_t y = 0; y < h; ++y) {
    for (int64_t x = 0; x < w; ++x) {
      for (int c = 0; c < 3; ++c) at(rgb, w, y, x, c) = uint16_t(3000 + 1000 * c + 40 * x + 8 * y);
    }
  }
  return rgb;
}

// The merged image of a record that asks for its finishing.
struct MergedRecord {
  _QVImageInfo info{};
  std::vector<uint16_t> rgb;

  MergedRecord(std::vector<uint16_t> pixels, int64_t w, int64_t h, PixelShiftRecentring kind)
      : rgb(std::move(pixels)) {
    info.geometry.raw_width = int32_t(w);
    info.geometry.raw_height = int32_t(h);
    info.img_pix = rgb.data();
    info.img_pix_size = rgb.size() * sizeof(uint16_t);
    info.pixel_shift_recentring = kind;
    info.levels.maximum = info.levels.final_maximum = 16383;
    info.levels.black = info.levels.final_black = 512;
  }
};

// The planes move half a pixel right and down, so inside a ramp every value drops by half a
// column's and half a row's rise, and the deconvolution leaves a ramp as it is. Samples from
// beyond the edges are 0: the outermost row and column come back darker.
TEST(HalfPixelRecentring, MovesEveryPlaneHalfAPixelRightAndDown) {
  for (auto recenter : {recenter_rgb_rl3, recenter_rgb_rl7}) {
    std::vector<uint16_t> rgb = ramp(kSide, kSide);
    const std::vector<uint16_t> before = rgb;
    ASSERT_EQ(recenter(rgb.data(), kSide, kSide), 0);
    for (int64_t y = kReach; y < kSide - kReach; ++y) {
      for (int64_t x = kReach; x < kSide - kReach; ++x) {
        for (int c = 0; c < 3; ++c) {
          ASSERT_NEAR(sample(rgb, kSide, y, x, c), sample(before, kSide, y, x, c) - 24, 1)
              << y << "," << x << "," << c;
        }
      }
    }
    for (int64_t i = 0; i < kSide; ++i) {
      EXPECT_LT(sample(rgb, kSide, 0, i, 1), sample(before, kSide, 0, i, 1));
      EXPECT_LT(sample(rgb, kSide, i, 0, 1), sample(before, kSide, i, 0, 1));
    }
  }
  EXPECT_EQ(recenter_rgb_rl3(nullptr, kSide, kSide), -1);
}

// A flat image: a pixel out of the edges' reach agrees with its re-centred sum and becomes four
// times itself; the two-pixel border keeps the merged value. The final levels follow the sums.
TEST(PixelShiftFinishing, AgreeingPixelsBecomeFourTimesThemselves) {
  MergedRecord merged(std::vector<uint16_t>(size_t(kSide * kSide * 3), 1000), kSide, kSide,
                      PixelShiftRecentring::kSony);
  ASSERT_EQ(finish_pixel_shift(&merged.info), 0);
  for (int64_t y = 0; y < kSide; ++y) {
    for (int64_t x = 0; x < kSide; ++x) {
      const bool border = y < 2 || x < 2 || y >= kSide - 2 || x >= kSide - 2;
      const bool inside = y >= kReach && x >= kReach && y < kSide - kReach && x < kSide - kReach;
      if (border || inside) {
        ASSERT_EQ(sample(merged.rgb, kSide, y, x, 0), border ? 1000 : 4000) << y << "," << x;
      }
    }
  }
  EXPECT_EQ(merged.info.pixel_shift_recentring, PixelShiftRecentring::kNone);
  EXPECT_EQ(merged.info.levels.final_maximum, 65532);
  EXPECT_EQ(merged.info.levels.final_black, 2048);
  EXPECT_EQ(merged.info.levels.maximum, 16383);
}

// A white level with no room for four times itself keeps the final levels; nothing asked,
// nothing done; an image larger than its buffer is refused.
TEST(PixelShiftFinishing, LevelsNoRequestAndShortBuffers) {
  MergedRecord wide(std::vector<uint16_t>(size_t(kSide * kSide * 3), 100), kSide, kSide,
                    PixelShiftRecentring::kPentax);
  wide.info.levels.maximum = wide.info.levels.final_maximum = 20000;
  ASSERT_EQ(finish_pixel_shift(&wide.info), 0);
  EXPECT_EQ(wide.info.levels.final_maximum, 20000);
  EXPECT_EQ(wide.info.levels.final_black, 512);

  MergedRecord none(std::vector<uint16_t>(size_t(kSide * kSide * 3), 100), kSide, kSide,
                    PixelShiftRecentring::kNone);
  ASSERT_EQ(finish_pixel_shift(&none.info), 0);
  EXPECT_EQ(none.rgb, std::vector<uint16_t>(size_t(kSide * kSide * 3), 100));

  MergedRecord shorter(std::vector<uint16_t>(size_t(kSide * kSide * 3), 100), kSide, kSide + 1,
                       PixelShiftRecentring::kSony);
  EXPECT_EQ(finish_pixel_shift(&shorter.info), kLoaderOutputTooSmall);
}

// A sample that moved between the shots disagrees with its smoothed neighbourhood: it leans
// towards the re-centred sum, while pixels far from it stay four times themselves. The result
// is the same on one processor and on eight.
TEST(PixelShiftFinishing, DisagreeingPixelsLeanOnTheSmoothedSum) {
  std::vector<uint16_t> flat(size_t(kSide * kSide * 3), 1000);
  const int64_t centre = kSide / 2;
  at(flat, kSide, centre, centre, 1) = 9000;
  std::vector<uint16_t> one;
  {
    dispatch::ScopedCpuCount cpus(1);
    MergedRecord merged(flat, kSide, kSide, PixelShiftRecentring::kPentax);
    ASSERT_EQ(finish_pixel_shift(&merged.info), 0);
    one = merged.rgb;
  }
  dispatch::ScopedCpuCount cpus(8);
  MergedRecord merged(flat, kSide, kSide, PixelShiftRecentring::kPentax);
  ASSERT_EQ(finish_pixel_shift(&merged.info), 0);
  EXPECT_EQ(merged.rgb, one);
  const uint16_t moved = sample(merged.rgb, kSide, centre, centre, 1);
  EXPECT_LT(moved, 4 * 9000);
  EXPECT_GT(moved, 4 * 1000);
  EXPECT_EQ(sample(merged.rgb, kSide, centre, centre, 0),
            sample(merged.rgb, kSide, centre, centre, 2));
  const int64_t far = centre - kReach - 2;
  EXPECT_EQ(sample(merged.rgb, kSide, far, far, 1), 4000);
  EXPECT_EQ(sample(merged.rgb, kSide, kSide - far, centre, 1), 4000);
}

}  // namespace
