/*
 * Feeds hand-built TIFF directories and records to choose_dng_loader and checks both the loader it
 * returns and the traces it leaves in the record. Compression, sample count, depth, photometric
 * code and CFA repeat come in through a _TIFF_ImageData; the starting full-image flag, the active
 * area and the copied tile or strip tables come in through the _QVImageInfo. The choice also
 * writes to that record, so each case builds a fresh DefaultedRecord to keep one row's side
 * effects out of the next.
 */
#include "rawdecoder/identify/dng_loader_choice.h"

#include <gtest/gtest.h>

#include "tests/rawdecoder/dng_photometric_codes.h"
#include "tests/rawdecoder/record_fixture.h"

namespace {

struct LoaderCase {
  const char* name;
  uint16_t compression;
  uint16_t samples;
  uint16_t bits;
  uint16_t photometric;
  bool stripes;  // a 1 x 3 CFA repeat
  DngLoader loader;
  int32_t full_image;  // is_dng_full_image afterwards
  int32_t error;
  // Expected of one-sample linear rows with compression 1 or 7; the one-sample linear rows of
  // lossy JPEG and JPEG XL expect false.
  bool neutral_presets;
};

// Refusals (kNone) come in two kinds here: 12-bit stripes, two-sample lossless JPEG and four
// samples also set an error code, while the two VC-5 rows leave it at 0.
const LoaderCase kCases[] = {
    {"uncompressed CFA", 1, 1, 16, kCfa, false, DngLoader::kCfa, 0, 0, false},
    {"uncompressed 8-bit CFA", 1, 1, 8, kCfa, false, DngLoader::kCfa8, 0, 0, false},
    {"unknown compression reads like uncompressed", 5, 1, 12, kCfa, false, DngLoader::kCfa, 0, 0,
     false},
    {"uncompressed monochrome", 1, 1, 16, kLinearRaw, false, DngLoader::kMono, 1, 0, true},
    {"uncompressed RGB", 1, 3, 16, kLinearRaw, false, DngLoader::kRgb, 1, 0, false},
    {"uncompressed 8-bit RGB", 1, 3, 8, kLinearRaw, false, DngLoader::kRgb8, 1, 0, false},
    {"uncompressed 32-bit RGB", 1, 3, 32, kLinearRaw, false, DngLoader::kSdkRgb, 1, 0, false},
    {"uncompressed two samples", 1, 2, 16, kLinearRaw, false, DngLoader::kSdkRgb, 1, 0, false},
    {"uncompressed stripes", 1, 1, 16, kCfa, true, DngLoader::kStripe, 1, 0, false},
    {"uncompressed 12-bit stripes", 1, 1, 12, kCfa, true, DngLoader::kNone, 1, kDngStripeNot16Bit,
     false},
    {"lossless JPEG CFA", 7, 1, 12, kCfa, false, DngLoader::kSdkCfa, 0, 0, false},
    {"lossless JPEG RGB", 7, 3, 12, kLinearRaw, false, DngLoader::kSdkRgb, 1, 0, false},
    {"lossless JPEG monochrome", 7, 1, 16, kLinearRaw, false, DngLoader::kSdkRgb, 1, 0, true},
    {"lossless JPEG two samples", 7, 2, 16, kLinearRaw, false, DngLoader::kNone, 1,
     kDngTwoSampleLosslessJpeg, false},
    {"lossless JPEG stripes", 7, 1, 16, kCfa, true, DngLoader::kStripeLjpeg, 1, 0, false},
    {"deflate CFA", 8, 1, 16, kCfa, false, DngLoader::kSdkCfa, 0, 0, false},
    {"deflate RGB", 8, 3, 16, kLinearRaw, false, DngLoader::kSdkRgb, 1, 0, false},
    {"lossy JPEG 8-bit RGB", 34892, 3, 8, kCfa, false, DngLoader::kSdkRgb, 1, 0, false},
    {"lossy JPEG CFA", 34892, 1, 8, kCfa, false, DngLoader::kSdkCfa, 0, 0, false},
    {"lossy JPEG linear", 34892, 1, 8, kLinearRaw, false, DngLoader::kSdkRgb, 1, 0, false},
    {"JPEG XL RGB", 52546, 3, 16, kCfa, false, DngLoader::kSdkRgb, 1, 0, false},
    {"JPEG XL linear", 52546, 1, 16, kLinearRaw, false, DngLoader::kSdkRgb, 1, 0, false},
    {"JPEG XL CFA", 52546, 1, 16, kCfa, false, DngLoader::kSdkCfa, 0, 0, false},
    {"four samples", 1, 4, 16, kLinearRaw, false, DngLoader::kNone, 1, kDngTooManySamples, false},
    {"VC-5 of two samples", 9, 2, 16, kCfa, false, DngLoader::kNone, 0, 0, false},
    {"VC-5 above 16 bits", 9, 1, 20, kCfa, false, DngLoader::kNone, 0, 0, false},
};

TEST(DngLoaderChoice, ByCompressionSamplesBitsAndLayout) {
  for (const LoaderCase& c : kCases) {
    SCOPED_TRACE(c.name);
    DefaultedRecord record;
    _QVImageInfo& info = record.info;
    // The flag enters as the photometric code suggests, and the choice may raise it: stripes and
    // the three-sample lossy JPEG row carry kCfa, start at 0 and are expected to end at 1.
    info.dng.is_dng_full_image = c.photometric == kLinearRaw;
    // Must be nonzero, or the clearing to 0 expected of striped rows could not be told from a
    // preview that was missing all along.
    info.thumbnail.thumb_offset = 100;
    _TIFF_ImageData ifd{};
    ifd.compression = c.compression;
    ifd.samples_per_pixel = c.samples;
    ifd.bits_per_sample = c.bits;
    ifd.photometric = c.photometric;
    ifd.cfa_repeat_rows = c.stripes ? 1 : 2;
    ifd.cfa_repeat_cols = c.stripes ? 3 : 2;
    EXPECT_EQ(choose_dng_loader(&info, ifd), c.loader);
    EXPECT_EQ(info.dng.is_dng_full_image, c.full_image);
    EXPECT_EQ(info.error_code, c.error);
    // The temperature serves as the mark that the presets were written. Comparing two booleans
    // checks both directions: set for the monochrome rows, untouched for the others.
    EXPECT_EQ(info.colour.tungsten_temperature == 5500, c.neutral_presets);
    EXPECT_EQ(info.thumbnail.thumb_offset == 0, c.stripes) << "striped files drop their preview";
  }
}

TEST(DngLoaderChoice, NeutralPresetsOfMonochromeImages) {
  DefaultedRecord record;
  _QVImageInfo& info = record.info;
  // The directory's photometric code stays 0 in this test, so this flag is what marks the image as
  // linear.
  info.dng.is_dng_full_image = 1;
  _TIFF_ImageData ifd{};
  ifd.compression = 1;
  ifd.samples_per_pixel = 1;
  ifd.bits_per_sample = 12;
  ASSERT_EQ(choose_dng_loader(&info, ifd), DngLoader::kMono);
  for (float value :
       {info.colour.camera_red, info.colour.camera_green, info.colour.camera_blue,
        info.colour.tungsten_red, info.colour.tungsten_green, info.colour.tungsten_blue,
        info.colour.daylight_red, info.colour.daylight_green, info.colour.daylight_blue}) {
    EXPECT_EQ(value, 1.0f);
  }
  EXPECT_EQ(info.colour.tungsten_temperature, 5500.0f);
  EXPECT_EQ(info.colour.daylight_temperature, 5500.0f);
}

TEST(DngLoaderChoice, StripesStartTwoRowsAboveTheActiveArea) {
  // A top of 6 gives a trim of 6 - 2 = 4. A top of 1 has no two rows above it, so the trim stops
  // at 0 instead of going negative or wrapping.
  for (auto [top, trim] : {std::pair{6u, 4}, std::pair{1u, 0}}) {
    DefaultedRecord record;
    _QVImageInfo& info = record.info;
    // release() detaches the block from its smart pointer, so it lives on through the record's raw
    // pointer after this statement.
    info.dng.dng_img_data = create_dng_image_data().release();
    info.dng.dng_img_data->active_area_top = top;
    _TIFF_ImageData ifd{};
    ifd.compression = 1;
    ifd.samples_per_pixel = 1;
    ifd.bits_per_sample = 16;
    ifd.cfa_repeat_rows = 1;
    ifd.cfa_repeat_cols = 3;
    EXPECT_EQ(choose_dng_loader(&info, ifd), DngLoader::kStripe);
    EXPECT_EQ(info.geometry.top_trim, trim);
  }
}

// VC-5 data is one block whose place identification hands to the loader.
TEST(DngLoaderChoice, Vc5TakesTheSingleTileOrStrip) {
  struct Case {
    const char* name;
    int32_t tiles;
    int32_t strips;
    int64_t offset;
    uint32_t length;
    DngLoader loader;
  };
  // Accepted places have exactly one block, a nonzero offset and a nonzero length; each refused
  // row breaks one of these.
  const Case cases[] = {
      {"one tile", 1, 0, 6940, 3049444, DngLoader::kVc5},
      {"one strip", 0, 1, 512, 4096, DngLoader::kVc5},
      {"a strip of no bytes", 0, 1, 512, 0, DngLoader::kNone},
      {"a tile at offset 0", 1, 0, 0, 4096, DngLoader::kNone},
      {"two tiles", 2, 0, 512, 4096, DngLoader::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DefaultedRecord record;
    _QVImageInfo& info = record.info;
    // The second entry is there for the two-tile row, where the tiles lie one after the other.
    const int64_t offsets[2] = {c.offset, c.offset + c.length};
    const uint32_t lengths[2] = {c.length, c.length};
    _TIFF_ImageData source{};
    // Tiles and strips share the same arrays in the source; the counts decide below which table is
    // copied into the record.
    source.tile_count = source.tile_byte_counts_count = c.tiles;
    source.strip_count = source.strip_byte_counts_count = c.strips;
    source.tile_offsets = source.strip_offsets = const_cast<int64_t*>(offsets);
    source.tile_byte_counts = source.strip_byte_counts = const_cast<uint32_t*>(lengths);
    if (c.tiles > 0) copy_tile_tables(&info, source);
    if (c.strips > 0) copy_strip_tables(&info, source);
    // A leftover value that no row expects, so a data_offset of 0 afterwards proves that the
    // choice wrote it.
    info.data_offset = 99;
    _TIFF_ImageData ifd{};
    ifd.compression = 9;
    ifd.samples_per_pixel = 1;
    ifd.bits_per_sample = 16;
    EXPECT_EQ(choose_dng_loader(&info, ifd), c.loader);
    EXPECT_EQ(info.error_code, 0);
    // A single block has its place stored even when the loader is refused: the empty strip leaves
    // 512 and 0, the tile at offset 0 leaves 0 and 4096. With two tiles the offset is cleared.
    if (c.tiles + c.strips == 1) {
      EXPECT_EQ(info.data_offset, c.offset);
      EXPECT_EQ(info.data_length, c.length);
    } else {
      EXPECT_EQ(info.data_offset, 0);
    }
  }
}

}  // namespace
