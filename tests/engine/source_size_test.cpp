#include "engine/source_size.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

_QVImageInfo record(const char* model, int width, int height, uint16_t exrMode) {
  _QVImageInfo info;
  clear_image_info(&info);
  std::strncpy(info.metadata.model, model, sizeof info.metadata.model - 1);
  info.geometry.width = width;
  info.geometry.height = height;
  info.fuji.fuji_exr_mode = exrMode;
  info.geometry.xmag = info.geometry.ymag = 1.0;
  return info;
}

TEST(SourceSize, TargetFollowsTheMagnificationOrTheExrModel) {
  struct Case {
    const char* model;
    uint16_t exrMode;
    double xmag;
    SourceSize target;
  };
  for (const Case& c : {
           Case{"FinePix HS20EXR", 1, 1.0, {4608, 3456}},
           Case{"FinePix F550EXR", 1, 2.0, {4608, 3456}},
           Case{"FinePix S200EXR", 1, 1.0, {4000, 3000}}, Case{"X10", 1, 1.0, {4000, 3000}},
           Case{"X-S1", 1, 1.0, {4000, 3000}}, Case{"XF1", 1, 1.0, {4000, 3000}},
           Case{"X-S10", 1, 1.0, {990, 790}},  // never the X-S1's group
           Case{"FinePix HS20EXR", 0, 1.0, {990, 790}}, Case{"Other", 0, 1.5, {1485, 790}},
           Case{"Other", 0, 0.0, {990, 790}},  // no magnification
           Case{"Other", 0, 1e300, {0, 790}},  // beyond any sensor: nothing to allocate
       }) {
    SCOPED_TRACE(c.model);
    _QVImageInfo info = record(c.model, 1000, 800, c.exrMode);
    info.geometry.left_trim = 4;
    info.geometry.right_trim = 6;
    info.geometry.top_trim = 10;
    info.geometry.xmag = c.xmag;
    const auto trimmed = trimmedSourceSize(info);
    ASSERT_TRUE(trimmed);
    EXPECT_EQ(*trimmed, (SourceSize{990, 790}));
    EXPECT_EQ(targetSourceSize(info, *trimmed), c.target);
  }
}

TEST(SourceSize, TrimsThatLeaveNothingGiveNoSize) {
  _QVImageInfo info = record("Other", 100, 50, 0);
  info.geometry.left_trim = 60;
  info.geometry.right_trim = 40;
  EXPECT_FALSE(trimmedSourceSize(info));
  info.geometry.right_trim = -1;
  EXPECT_FALSE(trimmedSourceSize(info));
  info.geometry.left_trim = info.geometry.right_trim = 0;
  info.geometry.bottom_trim = 50;
  EXPECT_FALSE(trimmedSourceSize(info));
}

TEST(SourceSize, ASourceBufferHoldsOneSpareRow) {
  EXPECT_EQ(sourceBufferBytes(100, 100, 3, 16), uint64_t{100} * 101 * 6);
  EXPECT_EQ(sourceBufferBytes(100, 100, 3, 32), uint64_t{100} * 101 * 12);
  EXPECT_EQ(sourceBufferBytes(7, 5, 4, 16), uint64_t{7} * 6 * 8);
  EXPECT_FALSE(sourceBufferBytes(0, 100, 3, 16));
  EXPECT_FALSE(sourceBufferBytes(100, 100, 0, 16));
  EXPECT_FALSE(sourceBufferBytes(uint64_t{1} << 40, uint64_t{1} << 40, 3, 16));
  EXPECT_FALSE(sourceBufferBytes(1, ~uint64_t{0}, 3, 16));  // the spare row must not wrap
}

TEST(SourceSize, ABufferIsKeptOnlyWhenItHoldsTheImageWithAtMostFiveMiBToSpare) {
  constexpr uint64_t kSlack = 0x500000;
  struct Case {
    uint64_t current, needed;
    bool kept;
  };
  for (const Case& c : {
           Case{60600, 60600, false},  // under 5 MiB: always made afresh
           Case{kSlack - 1, kSlack - 1, false},
           Case{kSlack, kSlack, true},
           Case{kSlack, 1, true},
           Case{3 * kSlack, 2 * kSlack, true},
           Case{3 * kSlack, 2 * kSlack - 1, false},
           Case{3 * kSlack, 3 * kSlack + 1, false},  // too small
           Case{0, 0, false},
       }) {
    SCOPED_TRACE(std::to_string(c.current) + " for " + std::to_string(c.needed));
    EXPECT_EQ(sourceBufferReusable(c.current, c.needed), c.kept);
  }
}

}  // namespace
