#include "rawdecoder/image_info.h"

#include <gtest/gtest.h>

namespace {

TEST(ImageInfo, IdentificationDefaults) {
  _QVImageInfo info{};
  set_identification_defaults(&info);
  EXPECT_EQ(info.filters, kFiltersUndecided);
  EXPECT_EQ(info.maximum, 4095);
  EXPECT_EQ(info.colors, 3);
  EXPECT_EQ(info.load_raw, nullptr);
  release_image_info(&info);
}

}  // namespace
