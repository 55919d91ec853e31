/*
 * Checks which pixels of a 16-bit RGB buffer are marked for shadow, highlight or saturation
 * clipping, and which mask blocks a frame gets. Percent levels become 16-bit thresholds through
 * ClippingThresholds::from, markClippedPixels writes a 0 byte for a marked pixel, and
 * ClippingMaskMaker returns such blocks for a preview frame. The per-pixel and eight-at-a-time
 * paths have to agree byte for byte, so the case table and the random buffers run through both.
 */
#include "app/base/clipping_warnings.h"

#include <random>

#include <gtest/gtest.h>

#include "engine/processor_services.h"

namespace {

enum Marked { kNone, kShadow, kHighlight, kSaturation };

// Runs one pixel through the chosen path and tells which mask was marked. The three bytes start at
// 255 and a mark sets one to 0. Pointers are passed even for warnings that are off, so those have
// to stay silent through their thresholds alone.
Marked classify(std::vector<uint16_t> pixel, const ClippingWarningOptions& options,
                MaskPath path) {
  uint8_t shadow = 255, highlight = 255, saturation = 255;
  markClippedPixels(pixel.data(), 1, ClippingThresholds::from(options), &shadow, &highlight,
                    &saturation, path);
  // Each comparison counts as 0 or 1, so the sum is the number of masks marked. Two marks on one
  // pixel would break the rule that the first warning met wins.
  const int marks = (shadow == 0) + (highlight == 0) + (saturation == 0);
  EXPECT_LE(marks, 1);
  return highlight == 0 ? kHighlight : shadow == 0 ? kShadow : saturation == 0 ? kSaturation : kNone;
}

// A level is a percentage of 65535 rounded to the nearest integer: 0.2 gives 131.07 and so 131,
// 99.8 gives 65403.93 and so 65404. The negative level and NaN give -1, which no unsigned sample
// can equal or fall below.
TEST(ClippingWarningsTest, DefaultLevelsGiveTheirThresholds) {
  EXPECT_EQ(clippingThreshold(0.2f), 131);
  EXPECT_EQ(clippingThreshold(99.8f), 65404);
  EXPECT_EQ(clippingThreshold(100.0f), 65535);
  EXPECT_EQ(clippingThreshold(50.0f), 32768);
  EXPECT_EQ(clippingThreshold(-5.0f), -1);
  EXPECT_EQ(clippingThreshold(std::nanf("")), -1);
}

TEST(ClippingWarningsTest, PixelsAreMarkedByTheFirstWarningTheyMeet) {
  ClippingWarningOptions all;
  all.showShadow = all.showHighlight = all.showSaturation = true;
  ClippingWarningOptions halfSaturation = all;
  halfSaturation.saturationLevel = 50;
  ClippingWarningOptions shadowOnly;
  shadowOnly.showShadow = true;
  struct Case {
    std::vector<uint16_t> pixel;
    const ClippingWarningOptions* options;
    Marked expected;
  };
  // Rows come in pairs around an edge. A sample equal to the threshold is already marked, and one
  // channel is enough for shadow or highlight. With 30001 the saturation ratio is 29999 / 60000 *
  // 65535 = 32766.4, just short of the 32768 that level 50 asks for.
  const Case cases[] = {
      {{131, 40000, 40000}, &all, kShadow},
      {{132, 40000, 40000}, &all, kNone},
      {{65404, 0, 0}, &all, kHighlight},  // also dark and saturated: highlight comes first
      {{65403, 1000, 1000}, &all, kNone},
      {{60000, 30000, 30000}, &halfSaturation, kSaturation},  // ratio 32767.5 rounds to 32768
      {{60000, 30001, 30001}, &halfSaturation, kNone},
      {{1000, 900, 800}, &halfSaturation, kNone},  // spread 200 is below 257
      {{65535, 0, 0}, &shadowOnly, kShadow},       // the off highlight warning marks nothing
  };
  for (const Case& c : cases) {
    for (MaskPath path : {MaskPath::kPerPixel, MaskPath::kEightAtATime}) {
      EXPECT_EQ(classify(c.pixel, *c.options, path), c.expected)
          << c.pixel[0] << "," << c.pixel[1] << "," << c.pixel[2];
    }
  }
}

TEST(ClippingWarningsTest, EightAtATimeEqualsPerPixelOnRandomBuffers) {
  // The fixed seed gives the same buffer on each run, so a mismatch can be reproduced.
  std::mt19937 random(105);
  // Samples crowd the thresholds so that the edges are met often.
  std::uniform_int_distribution<int> sample(0, 65535), near(-3, 3), pick(0, 3);
  // The first three are the thresholds of levels 0.2, 99.8 and 50, the levels that round 0 uses
  // below.
  const int anchors[] = {131, 65404, 32768, 0};
  constexpr uint64_t kPixels = 1003;  // not a multiple of eight: the tail runs too
  std::vector<uint16_t> pixels(kPixels * 3);
  for (uint16_t& p : pixels) {
    const int a = anchors[pick(random)];
    // About one sample in four lands within 3 of an anchor. The clamp has to come before the cast,
    // or 0 - 3 would wrap to 65533.
    p = uint16_t(std::clamp(pick(random) == 0 ? a + near(random) : sample(random), 0, 65535));
  }
  std::uniform_real_distribution<float> level(0, 100);
  // The three low bits switch the warnings, so 1 to 7 covers each mix with at least one on; 5 is
  // shadow with saturation.
  for (int combination = 1; combination < 8; ++combination) {
    for (int round = 0; round < 20; ++round) {
      ClippingWarningOptions options;
      options.showShadow = combination & 1;
      options.showHighlight = combination & 2;
      options.showSaturation = combination & 4;
      options.shadowLevel = round == 0 ? 0.2f : level(random);
      options.highlightLevel = round == 0 ? 99.8f : level(random);
      options.saturationLevel = round == 0 ? 50.0f : level(random);
      std::vector<uint8_t> blocks[2][3];
      for (int path = 0; path < 2; ++path) {
        uint8_t* out[3] = {};
        const bool on[3] = {options.showShadow, options.showHighlight, options.showSaturation};
        for (int k = 0; k < 3; ++k) {
          blocks[path][k].assign(kPixels, 255);
          // A warning that is off passes a null block, and its bytes stay 255 on both paths, so
          // the comparison below holds for it too.
          if (on[k]) out[k] = blocks[path][k].data();
        }
        markClippedPixels(pixels.data(), kPixels, ClippingThresholds::from(options), out[0],
                          out[1], out[2], path == 0 ? MaskPath::kPerPixel : MaskPath::kEightAtATime);
      }
      for (int k = 0; k < 3; ++k)
        EXPECT_EQ(blocks[0][k], blocks[1][k]) << "combination " << combination << " mask " << k;
    }
  }
}

TEST(ClippingWarningsTest, MasksAreMadeOnlyForWarningsThatAreOn) {
  PreviewImage frame;
  frame.width = 3;
  frame.height = 2;
  frame.pixels = {0, 0, 0, 65535, 65535, 65535, 30000, 30000, 30000,
                  0, 0, 0, 65535, 0, 0,         100,   100,   100};
  ClippingMaskMaker maker;
  EXPECT_FALSE(maker.make(&frame, {}).highlight);  // all off: nothing computed

  ClippingWarningOptions highlightOnly;
  highlightOnly.showHighlight = true;
  const ClippingWarningMasks masks = maker.make(&frame, highlightOnly);
  ASSERT_TRUE(masks.highlight);
  EXPECT_FALSE(masks.shadow);
  EXPECT_FALSE(masks.saturation);
  EXPECT_EQ(masks.width, 3u);
  EXPECT_EQ(masks.height, 2u);
  // Pixels 1 and 4 reach the highlight threshold; for pixel 4 its red channel alone is enough.
  const std::vector<uint8_t> expected = {255, 0, 255, 255, 0, 255};
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), masks.highlight->begin()));

  // The drawn mask keeps its bytes while the next frame is marked.
  ClippingWarningOptions shadowToo = highlightOnly;
  shadowToo.showShadow = true;
  const ClippingWarningMasks next = maker.make(&frame, shadowToo);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), masks.highlight->begin()));
  // Pixel 0 is black and pixel 5 holds 100, at or below the default shadow threshold of 131.
  EXPECT_EQ((*next.shadow)[0], 0);
  EXPECT_EQ((*next.shadow)[5], 0);

  // Two rows of three pixels need 18 samples; 15 leave the last pixel without data.
  frame.pixels.resize(15);  // shorter than its size: no masks
  EXPECT_FALSE(maker.make(&frame, shadowToo).shadow);
}

}  // namespace
