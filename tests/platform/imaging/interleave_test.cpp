#include "platform/imaging/interleave.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Interleave, PacksThreePlanesWithPaddedRows) {
  // 3 x 2 pixels; plane rows padded to 5 samples, destination rows to 11.
  std::vector<uint16_t> red(10), green(10), blue(10);
  for (uint16_t i = 0; i < 10; ++i) {
    red[i] = i;
    green[i] = static_cast<uint16_t>(100 + i);
    blue[i] = static_cast<uint16_t>(200 + i);
  }
  std::vector<uint16_t> out(22, 9999);
  const ImageBuffer r{red.data(), 2, 3, 10}, g{green.data(), 2, 3, 10}, b{blue.data(), 2, 3, 10};
  ASSERT_EQ(convert_planar16u_to_rgb16u(r, g, b, ImageBuffer{out.data(), 2, 3, 22}),
            kImagingNoError);
  const std::vector<uint16_t> expected = {0, 100, 200, 1, 101, 201, 2, 102, 202, 9999, 9999,
                                          5, 105, 205, 6, 106, 206, 7, 107, 207, 9999, 9999};
  EXPECT_EQ(out, expected);
}

TEST(Interleave, OnePlaneThreeTimesMakesGrey) {
  std::vector<uint16_t> plane = {7, 8, 9, 10};
  std::vector<uint16_t> out(12);
  const ImageBuffer grey{plane.data(), 2, 2, 4};
  ASSERT_EQ(convert_planar16u_to_rgb16u(grey, grey, grey, ImageBuffer{out.data(), 2, 2, 12}),
            kImagingNoError);
  EXPECT_EQ(out, (std::vector<uint16_t>{7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10, 10}));
}

TEST(Interleave, RefusesMismatchedOrMissingBuffersWithoutWriting) {
  std::vector<uint16_t> plane(16, 1);
  std::vector<uint16_t> out(48, 5);
  const ImageBuffer ok{plane.data(), 2, 2, 4};
  const ImageBuffer dest{out.data(), 2, 2, 12};
  struct Case {
    ImageBuffer red, dest;
    ImagingStatus result;
  };
  const Case cases[] = {
      {ImageBuffer{plane.data(), 3, 2, 4}, dest, kImagingSizeMismatch},  // taller plane
      {ImageBuffer{plane.data(), 2, 3, 6}, dest, kImagingSizeMismatch},  // wider plane
      {ImageBuffer{plane.data(), 2, 2, 3}, dest, kImagingSizeMismatch},  // row shorter than 2 px
      {ImageBuffer{plane.data(), 2, 2, 5}, dest, kImagingSizeMismatch},  // odd row length
      {ok, ImageBuffer{out.data(), 2, 2, 11}, kImagingSizeMismatch},
      {ok, ImageBuffer{out.data(), -1, 2, 12}, kImagingSizeMismatch},
      {ImageBuffer{nullptr, 2, 2, 4}, dest, kImagingNullPointer},
      {ok, ImageBuffer{nullptr, 2, 2, 12}, kImagingNullPointer},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(convert_planar16u_to_rgb16u(c.red, ok, ok, c.dest), c.result);
    EXPECT_EQ(out, std::vector<uint16_t>(48, 5));
  }
}

}  // namespace
