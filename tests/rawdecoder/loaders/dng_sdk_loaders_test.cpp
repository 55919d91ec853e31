#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dng/dng_opcode.h"
#include "rawdecoder/loaders/dng_loaders.h"
#include "rawdecoder/loaders/dng_sdk_loaders.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "tests/platform/dng/dng_test_files.h"
#include "tests/rawdecoder/loaders/dng_test_record.h"

namespace {

using dng_test::ByteOrder;
using dng_test::Image;
using dng_test::RawIfd;
using loader_tests::DngRecord;

// A record over a kit-made DNG whose raw IFD is Deflate-compressed strips of `image`.
struct SdkFile {
  explicit SdkFile(const Image& image, uint32_t bits = 16, std::vector<uint32_t> white = {})
      : record(file_for(image, bits, white)) {
    record.set_frame(static_cast<int32_t>(image.cols), static_cast<int32_t>(image.rows),
                     static_cast<uint16_t>(image.planes), static_cast<uint16_t>(bits));
    record->strip_count = 1;  // the toolkit finds the strips itself
  }
  static std::vector<uint8_t> file_for(const Image& image, uint32_t bits,
                                       const std::vector<uint32_t>& white) {
    RawIfd raw = dng_test::raw_ifd_for(image, bits, 8);
    raw.white_level = white;
    raw.pieces = {dng_test::deflate_bytes(dng_test::pack_samples(image, bits, ByteOrder::little))};
    return dng_test::make_dng(raw);
  }
  DngRecord record;
};

std::vector<uint16_t> narrow(const std::vector<uint32_t>& v) { return {v.begin(), v.end()}; }

TEST(DngSdkLoaders, MissingInputAndSmallBuffers) {
  const Image image = dng_test::pattern_image(4, 6, 1, 16, 1);
  SdkFile none(image);
  load_dng_sdk_cfa_raw(none.record.get());
  EXPECT_EQ(none.record->error_code, kDngMissingInput);

  SdkFile no_blocks(image);
  no_blocks.record.use_cfa();
  no_blocks.record->strip_count = 0;
  load_dng_sdk_cfa_raw(no_blocks.record.get());
  EXPECT_EQ(no_blocks.record->error_code, kDngMissingInput);

  SdkFile small(image);
  small.record.use_rgb(6 * 4 * 3 - 1);
  load_dng_sdk_rgb_raw(small.record.get());
  EXPECT_EQ(small.record->error_code, kLoaderOutputTooSmall);
  EXPECT_EQ(small.record.rgb(),
            std::vector<uint16_t>(6 * 4 * 3 - 1, loader_tests::kUntouchedSample));
}

TEST(DngSdkLoaders, CfaSamplesLevelsAndReload) {
  const Image image = dng_test::pattern_image(4, 6, 1, 12, 2);
  SdkFile file(image, 12);
  file.record.use_cfa();
  file.record->levels.black = 64;
  load_dng_sdk_cfa_raw(file.record.get());
  ASSERT_EQ(file.record->error_code, 0);
  EXPECT_EQ(file.record.cfa(), narrow(image.samples));
  EXPECT_EQ(file.record->levels.maximum, 4095);  // the DNG default white level of 12-bit data
  EXPECT_EQ(file.record->levels.black, 64);
  EXPECT_TRUE(file.record->levels.original_levels_kept);
  EXPECT_EQ(file.record->levels.original_maximum, 4095);
  EXPECT_EQ(file.record->levels.original_black, 64);
  // A reload starts again from the saved levels, whatever the previous load left.
  file.record->levels.black = 0;
  file.record->levels.maximum = 65535;
  load_dng_sdk_cfa_raw(file.record.get());
  EXPECT_EQ(file.record.cfa(), narrow(image.samples));
  EXPECT_EQ(file.record->levels.black, 64);
  EXPECT_EQ(file.record->levels.maximum, 4095);
}

TEST(DngSdkLoaders, OpcodeListTwoBringsTheBufferToFullRange) {
  Image image{1, 2, 1, {1024, 16383}};
  SdkFile file(image, 16, {16383});
  file.record.use_cfa();
  file.record->levels.black = 1024;
  dng_test::OpcodeListWriter list;  // a no-op that still makes the list present
  list.begin(dngOpcode_MapPolynomial).put_area(0, 0, 1, 2).put_u32(1).put_f64(0.0).put_f64(1.0);
  file.record.set_opcode_list(2, list.bytes());
  load_dng_sdk_cfa_raw(file.record.get());
  ASSERT_EQ(file.record->error_code, 0);
  EXPECT_EQ(file.record.cfa(), (std::vector<uint16_t>{0, 65535}));
  EXPECT_EQ(file.record->levels.black, 0);
  EXPECT_EQ(file.record->levels.maximum, 65535);
}

TEST(DngSdkLoaders, RgbFromOnePlaneAndWhiteLevelEqualisation) {
  const Image grey = dng_test::pattern_image(3, 5, 1, 16, 3);
  SdkFile mono(grey);
  mono.record.use_rgb();
  load_dng_sdk_rgb_raw(mono.record.get());
  ASSERT_EQ(mono.record->error_code, 0);
  for (size_t i = 0; i < grey.samples.size(); ++i) {
    for (int k = 0; k < 3; ++k) EXPECT_EQ(mono.record.rgb()[i * 3 + k], grey.samples[i]);
  }

  Image rgb{1, 1, 3, {1000, 1000, 1000}};
  SdkFile equalised(rgb, 16, {4000, 2000, 4000});
  equalised.record.use_rgb();
  equalised.record->levels.black = 0;
  equalised.record.dng()->white_level_count = 3;
  const uint32_t whites[3] = {4000, 2000, 4000};
  std::copy(whites, whites + 3, equalised.record.dng()->white_level);
  load_dng_sdk_rgb_raw(equalised.record.get());
  ASSERT_EQ(equalised.record->error_code, 0);
  EXPECT_EQ(equalised.record.rgb(), (std::vector<uint16_t>{1000, 2000, 1000}));
}

TEST(DngSdkLoaders, FloatDataIsScaledWithItsBlackLevel) {
  RawIfd raw = dng_test::float_raw_ifd(2, 1, 32);
  raw.compression = 8;
  raw.pieces = {dng_test::deflate_bytes(
      dng_test::pack_floats(std::vector<float>{0.25f, 1.0f}, 32, ByteOrder::little))};
  DngRecord record(dng_test::make_dng(raw));
  record.set_frame(2, 1, 1, 32);
  record->strip_count = 1;
  record.use_cfa();
  record->levels.black = 0;
  load_dng_sdk_cfa_raw(record.get());
  ASSERT_EQ(record->error_code, 0);
  EXPECT_EQ(record.cfa(), (std::vector<uint16_t>{16383, 65535}));
  EXPECT_EQ(record->levels.maximum, 65535);  // white 1.0 sits at 65535 in the buffer
}

TEST(DngSdkLoaders, ToolkitFailureKeepsItsWhiteLevel) {
  const Image image = dng_test::pattern_image(4, 6, 1, 16, 4);
  SdkFile file(image);
  file.record.use_cfa();
  file.record->geometry.raw_width = 5;  // identification disagrees with the raw image's size
  load_dng_sdk_cfa_raw(file.record.get());
  EXPECT_EQ(file.record->error_code, kDngMissingInput);
  EXPECT_EQ(file.record->levels.maximum, 65535);
  EXPECT_FALSE(file.record->levels.original_levels_kept);
}

}  // namespace
