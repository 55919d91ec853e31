// Real DNG files decoded by the DNG loaders and compared with the samples LibRaw's unpacker
// gives for the same files. The records come from our own identification.
#include <cstdint>

#include <gtest/gtest.h>

#include "rawdecoder/loaders/dng_loaders.h"
#include "tests/rawdecoder/loaders/libraw_reference.h"
#include "tests/support/test_paths.h"

namespace {

using loader_tests::IdentifiedDng;
using loader_tests::LibRawFrame;
using loader_tests::unpack_with_libraw;

TEST(DngRealFiles, UncompressedCfaMatchesLibRaw) {
  OR_REQUIRE_SAMPLE(path, "colorchart.dng");
  const LibRawFrame expected = unpack_with_libraw(path);
  ASSERT_TRUE(expected.unpacked);
  IdentifiedDng dng(path);
  ASSERT_TRUE(dng.opened());
  ASSERT_EQ(dng->load_raw, load_dng_cfa_raw);
  ASSERT_EQ(dng->geometry.raw_width, expected.width);
  ASSERT_EQ(dng->geometry.raw_height, expected.height);
  ASSERT_TRUE(dng.load(dng->load_raw));
  ASSERT_EQ(dng->error_code, 0);
  // No opcode list asks for a rescale: the levels and the samples are as stored.
  EXPECT_EQ(dng->levels.black, int32_t(expected.black));
  EXPECT_EQ(dng->levels.maximum, int32_t(expected.maximum));
  EXPECT_TRUE(dng.cfa() == expected.samples);
}

// Identification sends these tiles to the toolkit loader; here the tile loader reads them, each
// LinearRaw row seen as 3 x width one-sample columns so that the LinearizationTable reaches every
// sample.
TEST(DngRealFiles, LosslessJpegTilesMatchLibRaw) {
  OR_REQUIRE_SAMPLE(path, "camera/nikon_d90_linearraw_ljpeg.dng");
  const LibRawFrame expected = unpack_with_libraw(path);
  ASSERT_TRUE(expected.unpacked);
  IdentifiedDng dng(path);
  ASSERT_EQ(dng->samples_per_pixel, 3);
  ASSERT_EQ(dng->geometry.raw_width, expected.width);
  ASSERT_EQ(dng->geometry.raw_height, expected.height);
  dng->dng.is_dng_full_image =
      0;  // a plane of three samples a pixel, without the four-sample image
  dng->use_bag_interpolation = 1;
  dng->geometry.raw_width *= 3;
  dng->geometry.width = dng->geometry.raw_width;
  dng->tile_width *= 3;
  dng->samples_per_pixel = 1;
  ASSERT_TRUE(dng.load(load_lossless_jpeg_tiled_raw));
  ASSERT_EQ(dng->error_code, 0);
  EXPECT_EQ(dng->levels.black, int32_t(expected.black));
  EXPECT_TRUE(dng.cfa() == expected.samples);
}

// The camera writes its tiles as 12-bit sequential-DCT JPEG under the lossless-JPEG
// compression code; the lossless decoder refuses them at the first frame header.
TEST(DngRealFiles, DctCodedTilesAreRefused) {
  OR_REQUIRE_SAMPLE(path, "camera/blackmagic_pocket4k_ljpeg.dng");
  IdentifiedDng dng(path);
  ASSERT_GT(dng->tile_count, 1);
  ASSERT_TRUE(dng.load(load_lossless_jpeg_tiled_raw));
  EXPECT_EQ(dng->error_code, kTileFrameHeader);
  EXPECT_FALSE(dng->levels.original_levels_kept);
}

}  // namespace
