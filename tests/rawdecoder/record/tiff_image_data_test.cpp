#include "rawdecoder/record/tiff_image_data.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(TiffImageData, CreatedWithTheTiffDefaultsAndZerosElsewhere) {
  TiffImageDataPtr ifd = create_tiff_image_data();
  ASSERT_NE(ifd, nullptr);
  EXPECT_EQ(ifd->subfile_type, 0);  // a main image
  EXPECT_EQ(ifd->bits_per_sample, 1);
  EXPECT_EQ(ifd->compression, 1);
  EXPECT_EQ(ifd->samples_per_pixel, 1);
  EXPECT_EQ(ifd->planar_config, 1);
  EXPECT_EQ(ifd->sample_format, 1);
  EXPECT_EQ(ifd->photometric, 0);
  EXPECT_EQ(ifd->width, 0);
  EXPECT_EQ(ifd->strip_count, 0);
  EXPECT_EQ(ifd->strip_offsets, nullptr);
  EXPECT_EQ(ifd->strip_byte_counts, nullptr);
  EXPECT_EQ(ifd->cfa_pattern, nullptr);
}

TEST(TiffImageData, RepeatedTagReplacesTheArrayAndCountsWhatIsStored) {
  // LeakSanitizer reports the first arrays if a repeated tag dropped them.
  TiffImageDataPtr ifd = create_tiff_image_data();
  ASSERT_NE(ifd, nullptr);
  const std::vector<int64_t> first(6000, 8), second = {100};
  ASSERT_TRUE(set_tiff_strip_offsets(ifd.get(), first));
  EXPECT_EQ(ifd->strip_count, 6000);
  ASSERT_TRUE(set_tiff_strip_offsets(ifd.get(), second));
  EXPECT_EQ(ifd->strip_count, 1);
  EXPECT_EQ(ifd->strip_offsets[0], 100);

  const std::vector<uint32_t> counts = {1, 2};
  ASSERT_TRUE(set_tiff_strip_byte_counts(ifd.get(), counts));
  ASSERT_TRUE(set_tiff_strip_byte_counts(ifd.get(), counts));
  EXPECT_EQ(ifd->strip_byte_counts_count, 2);
  const std::vector<int64_t> tiles = {1, 2, 3};
  ASSERT_TRUE(set_tiff_tile_offsets(ifd.get(), tiles));
  ASSERT_TRUE(set_tiff_tile_byte_counts(ifd.get(), counts));
  EXPECT_EQ(ifd->tile_count, 3);
  EXPECT_EQ(ifd->tile_byte_counts_count, 2);
}

TEST(TiffImageData, ReleaseFreesArraysAndNullsTheSlot) {
  _TIFF_ImageData* ifd = create_tiff_image_data().release();
  ASSERT_NE(ifd, nullptr);
  const std::vector<int64_t> offsets = {1, 2};
  const std::vector<uint32_t> counts = {3, 4};
  ASSERT_TRUE(set_tiff_strip_offsets(ifd, offsets));
  ASSERT_TRUE(set_tiff_strip_byte_counts(ifd, counts));
  ASSERT_TRUE(set_tiff_tile_offsets(ifd, offsets));
  ASSERT_TRUE(set_tiff_tile_byte_counts(ifd, counts));
  release_tiff_image_data(ifd);
  EXPECT_EQ(ifd, nullptr);
  release_tiff_image_data(ifd);  // harmless on a released slot
}

}  // namespace
