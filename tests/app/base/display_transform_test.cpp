/*
 * Checks the conversion of 16-bit RGB preview frames to packed 32-bit display pixels. A
 * DisplayTransform is built for a display profile, where null stands for sRGB, and convert takes a
 * frame with the profile its values are in. The result must not depend on the thread count or on a
 * pixel's place in the frame, and a profile change must reach the frames converted after it.
 */
#include "app/base/display_transform.h"

#include <gtest/gtest.h>

#include "engine/processor_services.h"
#include "platform/dispatch/cpu_count.h"
#include "tests/app/screen_profile_table.h"

namespace {

// Fills a frame with a repeatable pattern. The step 257 * 7 = 1799 is odd, so the samples run
// through all 65536 values before one repeats, and the larger frames below cover the whole range.
PreviewImage ramp(uint64_t width, uint64_t height) {
  PreviewImage frame;
  frame.width = width;
  frame.height = height;
  frame.pixels.resize(width * height * 3);
  for (uint64_t i = 0; i < frame.pixels.size(); ++i)
    frame.pixels[i] = static_cast<uint16_t>((i * 257 * 7) % 65536);
  return frame;
}

TEST(DisplayTransformTest, SrgbToAnSrgbDisplayKeepsTheValues) {
  DisplayTransform display(nullptr);
  PreviewImage frame;
  frame.width = 3;
  frame.height = 1;
  // 32896 is 128 * 257, the 16-bit form of the 8-bit value 128 expected below.
  frame.pixels = {65535, 0, 0, 0, 32896, 0, 0, 0, 65535};  // red, half green, blue
  const IccProfileHandle srgb = icc_profile_create_srgb();
  const auto shown = display.convert(frame, srgb.get());
  ASSERT_TRUE(shown);
  // Pixels are packed as alpha, red, green, blue from the top byte down, with alpha at 255.
  EXPECT_EQ(shown->pixels[0], 0xFFFF0000u);
  EXPECT_NEAR(static_cast<int>(shown->pixels[1] >> 8 & 0xFF), 128, 1);
  // The mask leaves out the green byte, which was compared with a tolerance of 1 above.
  EXPECT_EQ(shown->pixels[1] & 0xFFFF00FFu, 0xFF000000u);
  EXPECT_EQ(shown->pixels[2], 0xFF0000FFu);
  // No profile reads as sRGB.
  EXPECT_EQ(display.convert(frame, nullptr)->pixels, shown->pixels);
}

TEST(DisplayTransformTest, OneAndEightThreadsGiveTheSamePixels) {
  const PreviewImage frame = ramp(301, 517);
  std::vector<uint32_t> one, eight;
  {
    dispatch::ScopedCpuCount cpus(1);
    one = DisplayTransform(nullptr).convert(frame, nullptr)->pixels;
  }
  {
    dispatch::ScopedCpuCount cpus(8);
    eight = DisplayTransform(nullptr).convert(frame, nullptr)->pixels;
  }
  EXPECT_EQ(one, eight);
}

// A wide frame is converted in chunks of a row and bands of rows; every pixel must come out
// as it does alone.
TEST(DisplayTransformTest, EveryPixelOfAWideFrameMatchesItsConversionAlone) {
  const PreviewImage frame = ramp(601, 70);
  DisplayTransform display(nullptr);
  const auto whole = display.convert(frame, nullptr);
  ASSERT_TRUE(whole);
  PreviewImage single;
  single.width = single.height = 1;
  // A step of 7 keeps the test short without skipping columns: 601 is one less than a multiple of
  // 7, so the columns checked move right by one from row to row.
  for (uint64_t i = 0; i < frame.width * frame.height; i += 7) {
    single.pixels.assign(frame.pixels.begin() + static_cast<int64_t>(3 * i),
                         frame.pixels.begin() + static_cast<int64_t>(3 * i + 3));
    ASSERT_EQ(whole->pixels[i], display.convert(single, nullptr)->pixels[0]) << "pixel " << i;
  }
}

TEST(DisplayTransformTest, AFrameShorterThanItsSizeIsRefused) {
  PreviewImage frame = ramp(10, 10);
  // Ten rows need 300 samples and 270 are left, so the last row has no data.
  frame.pixels.resize(10 * 9 * 3);
  EXPECT_FALSE(DisplayTransform(nullptr).convert(frame, nullptr));
  // With no width the samples are more than enough, so here it is the empty size that is refused.
  frame.width = 0;
  EXPECT_FALSE(DisplayTransform(nullptr).convert(frame, nullptr));
}

// The screen's profile changes under a transform in use: later frames show through the new
// one, the same profile again changes nothing, and going back gives the first pixels again.
TEST(DisplayTransformTest, ANewDisplayProfileTakesEffectForLaterFrames) {
  const PreviewImage frame = ramp(64, 4);
  DisplayTransform display(nullptr);
  const auto onSrgb = display.convert(frame, nullptr);
  ASSERT_TRUE(onSrgb);
  const uint64_t first = display.generation();

  EXPECT_FALSE(display.setDisplayProfile(nullptr));
  EXPECT_EQ(display.generation(), first);

  const IccProfileHandle linear = app_test::linear_display_profile();
  // The transform gets a reference of its own, so the test can go on using linear for the
  // comparisons below.
  ASSERT_TRUE(display.setDisplayProfile(icc_profile_retain(linear.get())));
  EXPECT_EQ(display.generation(), first + 1);
  const auto onLinear = display.convert(frame, nullptr);
  ASSERT_TRUE(onLinear);
  // A switched transform must give what one built for the profile gives, with nothing left over
  // from the earlier profile.
  EXPECT_EQ(onLinear->pixels,
            DisplayTransform(icc_profile_retain(linear.get())).convert(frame, nullptr)->pixels);
  EXPECT_NE(onLinear->pixels, onSrgb->pixels);
  EXPECT_FALSE(display.setDisplayProfile(icc_profile_retain(linear.get())));

  ASSERT_TRUE(display.setDisplayProfile(nullptr));
  // The generation counts changes rather than naming a profile: going back to the first one gives
  // first + 2, not first.
  EXPECT_EQ(display.generation(), first + 2);
  EXPECT_EQ(display.convert(frame, nullptr)->pixels, onSrgb->pixels);
}

}  // namespace

