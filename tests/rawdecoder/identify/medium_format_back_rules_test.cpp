// The Mamiya ZD and Sinar rules of TIFF identification on kit-made IFD chains.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rawdecoder/identify/tiff_identification.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "rawdecoder/record/image_info.h"
#include "tests/rawdecoder/record_fixture.h"
#include "tests/support/tiff_builder.h"

namespace {

using test_support::ByteOrder;
using test_support::TiffBuilder;
using test_support::TiffIfd;
using test_support::TiffType;

// Adds one directory with the minimum of tags. The strip is 64 bytes whatever the width and
// height, which is enough because these tests identify files and never decode pixels. Callers
// finish with the returned reference before they add the next image, so nothing depends on it
// staying valid.
TiffIfd& add_image(TiffBuilder& builder, int subfile_type, int width, int height,
                   int photometric = 1) {
  TiffIfd& ifd = builder.add_ifd();
  ifd.set(TiffTag::kNewSubfileType, TiffType::u32, {subfile_type});
  ifd.set(TiffTag::kImageWidth, TiffType::u32, {width});
  ifd.set(TiffTag::kImageLength, TiffType::u32, {height});
  ifd.set(TiffTag::kBitsPerSample, TiffType::u16, {8});
  ifd.set(TiffTag::kSamplesPerPixel, TiffType::u16, {1});
  ifd.set(TiffTag::kPhotometricInterpretation, TiffType::u16, {photometric});
  ifd.set_strips({std::vector<uint8_t>(64, 0x22)});
  return ifd;
}

// Builds the file and identifies it in the constructor. The bytes are a member because the record
// reads from them, so they have to last as long as the record is in use.
struct Identified {
  DefaultedRecord record;
  std::vector<uint8_t> file;
  explicit Identified(const TiffBuilder& builder) : file(builder.bytes()) {
    lend_file_bytes(&record.info, file);
    identify_tiff_raw(0, &record.info);
  }
  _QVImageInfo* operator->() { return &record.info; }
};

TEST(MamiyaZdRules, CfaImagePreviewLevelsAndProfile) {
  for (ByteOrder order : {ByteOrder::little, ByteOrder::big}) {
    TiffBuilder builder(order);
    TiffIfd& preview = add_image(builder, 0, 240, 160);
    preview.set_ascii(TiffTag::kMake, "Mamiya");
    preview.set_ascii(TiffTag::kModel, "MAMIYA ZD");
    // Both images have subfile type 0, so the type cannot tell them apart. Photometric 32803, the
    // colour filter array value, marks this one as the raw image, and the other becomes the
    // thumbnail.
    add_image(builder, 0, 64, 48, 32803);
    Identified zd(builder);
    EXPECT_EQ(zd->geometry.raw_width, 64);
    EXPECT_EQ(zd->geometry.raw_height, 48);
    EXPECT_GT(zd->data_offset, 0);
    // The byte count of the strip, which merely happens to equal the width. 64 x 48 pixels of 12
    // bits would take 4608 bytes.
    EXPECT_EQ(zd->data_length, 64u);
    EXPECT_EQ(zd->load_raw, load_packed_12bit_rows_raw);
    EXPECT_EQ(zd->geometry.left_trim, 8);
    EXPECT_EQ(zd->geometry.bottom_trim, 8);
    EXPECT_EQ(zd->thumbnail.thumb_width, 240);
    EXPECT_EQ(zd->thumbnail.thumb_height, 160);
    EXPECT_EQ(zd->levels.maximum, 4000);
    EXPECT_EQ(zd->levels.black, 4);
    ASSERT_NE(zd->colour.embedded_pre_profile_matrix1, nullptr);
    EXPECT_EQ(zd->colour.embedded_pre_profile_matrix1[0], 1.069f);
    EXPECT_EQ(zd->colour.embedded_pre_profile_matrix1[8], 1.5165f);
    EXPECT_NE(zd->colour.embedded_icc_profile1, nullptr);
    // These rules leave identification open, unlike the Leaf rules, which set this flag to 1.
    EXPECT_EQ(zd->identification_complete, 0);
  }
}

struct SinarCase {
  int width;
  uint32_t iso;
  const char* model;
  float iso_exposure;
};

// The raw width names the back, and the name decides which ISO counts as zero exposure. An eMotion
// 54 goes from 0 at ISO 50 to log2(400 / 50) = 3 at ISO 400, whereas an eMotion 22 already has 1
// at ISO 50. Width 3000 fits no particular back and gets the plain "Sinarback".
TEST(SinarRules, BackByWidthWithItsIsoExposure) {
  const SinarCase cases[] = {
      {4080, 50, "eMotion 54", 0.0f},   {4080, 400, "eMotion 54", 3.0f},
      {4992, 200, "eMotion 75", 2.0f},  {4008, 50, "eMotion 22", 1.0f},
      {2672, 100, "Sinarback 43", 0.0f}, {3000, 100, "Sinarback", 0.0f},
      {4100, 800, "eSpirit 65", 3.0f},
  };
  for (const SinarCase& c : cases) {
    TiffBuilder builder(ByteOrder::little);
    TiffIfd& image = add_image(builder, 0, c.width, 4);
    image.set_ascii(TiffTag::kMake, "SINAR AG");
    image.exif_ifd().set(TiffTag::kPhotographicSensitivity, TiffType::u16, {c.iso});
    Identified back(builder);
    EXPECT_STREQ(back->metadata.model, c.model) << c.width;
    EXPECT_EQ(back->geometry.raw_width, c.width);
    EXPECT_EQ(back->load_raw, load_unpacked_16bit_raw);
    EXPECT_EQ(back->levels.maximum, 16383);
    EXPECT_EQ(back->levels.black, 32);
    EXPECT_EQ(back->geometry.top_trim, 20);
    EXPECT_EQ(back->identification_complete, 0);
  }
}

// The image's orientation tag, 6, goes to the thumbnail. The orientation of the raw image follows
// from the preview's shape instead: 100 x 150 is upright and gives 0, 150 x 100 gives 8.
TEST(SinarRules, OrientationFromThePreviewShape) {
  for (const bool portrait : {true, false}) {
    TiffBuilder builder(ByteOrder::big);
    // Subfile type 1 marks a reduced-size image in TIFF, so this directory is the preview although
    // it comes first.
    TiffIfd& preview = add_image(builder, 1, portrait ? 100 : 150, portrait ? 150 : 100);
    preview.set_ascii(TiffTag::kMake, "Sinar");
    add_image(builder, 0, 4080, 4).set(TiffTag::kOrientation, TiffType::u16, {6});
    Identified back(builder);
    EXPECT_EQ(back->thumbnail.thumb_width, portrait ? 100 : 150);
    EXPECT_EQ(back->thumbnail.thumb_orientation, 6);
    EXPECT_EQ(back->metadata.orientation, portrait ? 0 : 8);
  }
}

}  // namespace
