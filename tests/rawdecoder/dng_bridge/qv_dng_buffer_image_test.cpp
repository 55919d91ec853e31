#include <vector>

#include <gtest/gtest.h>

#include "platform/dng/dng_errors.h"
#include "platform/dng/dng_tag_types.h"
#include "rawdecoder/dng_bridge/qv_dng_buffer_image.h"

namespace {

TEST(BufferImage, TilesAreClippedWindowsOfTheCallersMemory) {
  std::vector<uint16_t> pixels(4 * 5 * 3);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint16_t>(i);
  qv_dng_buffer_image image(dng_rect(4u, 5u), 3, pixels.data(), 15, 3);
  {
    dng_dirty_tile_buffer tile(image, dng_rect(2, 3, 9, 9));
    EXPECT_EQ(tile.fArea, dng_rect(2, 3, 4, 5));
    EXPECT_EQ(tile.fData, pixels.data() + 2 * 15 + 3 * 3);
    EXPECT_EQ(tile.fRowStep, 15);
    EXPECT_EQ(tile.fColStep, 3);
    EXPECT_EQ(tile.fPlanes, 3u);
    EXPECT_TRUE(tile.fDirty);
    *tile.DirtyPixel_T<uint16_t>(3, 4, 2) = 999;
  }
  EXPECT_EQ(pixels.back(), 999);  // written straight into the caller's buffer
  dng_const_tile_buffer read(image, image.Bounds());
  EXPECT_FALSE(read.fDirty);
}

TEST(BufferImage, CloneNoLongerDependsOnTheCallersBuffer) {
  std::vector<uint16_t> pixels(2 * 3, 40);
  qv_dng_buffer_image image(dng_rect(2u, 3u), 1, pixels.data(), 3, 1);
  std::unique_ptr<dng_image> clone = image.Clone();
  pixels.assign(pixels.size(), 0);
  dng_const_tile_buffer tile(*clone, clone->Bounds());
  EXPECT_EQ(*tile.ConstPixel_T<uint16_t>(1, 2, 0), 40);
  EXPECT_EQ(clone->PixelType(), ttShort);
}

TEST(BufferImage, PixelTypeOfAnotherSizeIsRefused) {
  std::vector<uint16_t> pixels(4);
  qv_dng_buffer_image image(dng_rect(2u, 2u), 1, pixels.data(), 2, 1);
  image.SetPixelType(ttSShort);
  EXPECT_EQ(image.Buffer().fPixelType, ttSShort);
  EXPECT_THROW(image.SetPixelType(ttFloat), dng_exception);
  EXPECT_EQ(image.PixelType(), ttSShort);
}

}  // namespace
