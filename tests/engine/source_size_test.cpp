#include "engine/source_size.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

_QVImageInfo record(const char* model, int width, int height, uint16_t exrMode) {
  _QVImageInfo info;
  clear_image_info(&info);
  std::strncpy(info.model, model, sizeof info.model - 1);
  info.width = width;
  info.height = height;
  info.fuji_exr_mode = exrMode;
  info.xmag = info.ymag = 1.0;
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
    info.left_trim = 4;
    info.right_trim = 6;
    info.top_trim = 10;
    info.xmag = c.xmag;
    const auto trimmed = trimmed_source_size(info);
    ASSERT_TRUE(trimmed);
    EXPECT_EQ(*trimmed, (SourceSize{990, 790}));
    EXPECT_EQ(target_source_size(info, *trimmed), c.target);
  }
}

TEST(SourceSize, TrimsThatLeaveNothingGiveNoSize) {
  _QVImageInfo info = record("Other", 100, 50, 0);
  info.left_trim = 60;
  info.right_trim = 40;
  EXPECT_FALSE(trimmed_source_size(info));
  info.right_trim = -1;
  EXPECT_FALSE(trimmed_source_size(info));
  info.left_trim = info.right_trim = 0;
  info.bottom_trim = 50;
  EXPECT_FALSE(trimmed_source_size(info));
}

TEST(SourceSize, ASourceBlockHoldsOneSpareRow) {
  const auto block = allocate_source_block(100, 100);
  ASSERT_TRUE(block);
  EXPECT_GE(block->size(), uint64_t{100} * 101 * 6);
  EXPECT_FALSE(allocate_source_block(0, 100));
  EXPECT_FALSE(allocate_source_block(uint64_t{1} << 40, uint64_t{1} << 40));
}

}  // namespace
