#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/codec/byte_order.h"
#include "rawdecoder/embedded_thumbnail.h"
#include "rawdecoder/record/image_info.h"
#include "tests/rawdecoder/kodak_kdc_fixture.h"
#include "tests/rawdecoder/record_fixture.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/temp_file.h"

namespace {

using kodak_fixtures::encode_difference_block;

class EmbeddedThumbnail : public ::testing::Test {
 protected:
  // Places `preview` at offset 16 of a file and extracts it.
  void extract(const std::vector<uint8_t>& preview, uint32_t length) {
    std::vector<uint8_t> bytes(16, 0xEE);
    bytes.insert(bytes.end(), preview.begin(), preview.end());
    file_ = std::move(bytes);
    lend_file_bytes(&info_, file_);
    info_.thumbnail.thumb_offset = 16;
    info_.thumbnail.thumb_length = length;
    extract_embedded_thumbnail(&info_, nullptr);
  }
  uint16_t sample16(uint64_t index) const {
    uint16_t v;
    std::memcpy(&v, info_.thumbnail.thumb_data + 2 * index, 2);
    return v;
  }

  DefaultedRecord record_;
  _QVImageInfo& info_ = record_.info;
  std::vector<uint8_t> file_;
};

TEST_F(EmbeddedThumbnail, StoredBytesAreCopied) {
  extract({0xFF, 0xD8, 1, 2, 3}, 5);
  ASSERT_NE(info_.thumbnail.thumb_data, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(info_.thumbnail.thumb_data, info_.thumbnail.thumb_data + 5),
            (std::vector<uint8_t>{0xFF, 0xD8, 1, 2, 3}));
}

TEST_F(EmbeddedThumbnail, MinoltaPreviewStartsWithFF) {
  copy_text(info_.metadata.make, "Minolta");
  extract({0x00, 0xD8}, 2);
  ASSERT_NE(info_.thumbnail.thumb_data, nullptr);
  EXPECT_EQ(info_.thumbnail.thumb_data[0], 0xFF);
}

TEST_F(EmbeddedThumbnail, PlanarPreviewIsInterleaved) {
  info_.thumbnail.thumb_layers = 1;
  extract({1, 2, 3, 11, 12, 13, 21, 22, 23, 99}, 10);
  ASSERT_NE(info_.thumbnail.thumb_data, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(info_.thumbnail.thumb_data, info_.thumbnail.thumb_data + 10),
            (std::vector<uint8_t>{1, 11, 21, 2, 12, 22, 3, 13, 23, 99}));
}

TEST_F(EmbeddedThumbnail, MamiyaZdRawPreviewIsBrightened) {
  copy_text(info_.metadata.model, "Mamiya ZD");
  extract({0, 64, 255}, 3);
  EXPECT_EQ(info_.thumbnail.thumb_data[1], uint8_t(std::pow(64 / 255.0, 0.4545) * 255.0));
  EXPECT_EQ(info_.thumbnail.thumb_data[2], 255);
  info_.dng.is_dng = 1;
  extract({0, 64, 255}, 3);
  EXPECT_EQ(info_.thumbnail.thumb_data[1], 64) << "the DNG preview stays";
}

TEST_F(EmbeddedThumbnail, PreviewBeyondTheFileIsDropped) {
  extract({1, 2, 3}, 4);
  EXPECT_EQ(info_.thumbnail.thumb_data, nullptr);
  EXPECT_EQ(info_.thumbnail.thumb_length, 0u);
  info_.thumbnail.thumb_offset = -5;
  info_.thumbnail.thumb_length = 1;
  extract_embedded_thumbnail(&info_, nullptr);
  EXPECT_EQ(info_.thumbnail.thumb_data, nullptr);
}

TEST_F(EmbeddedThumbnail, Kodak16BitSamplesBecomeBytes) {
  info_.kodak.kodak_thumb_type = 1;
  info_.thumbnail.thumb_width = 2;
  info_.thumbnail.thumb_height = 1;
  info_.thumbnail.thumb_spp = 4;
  info_.order = kByteOrderMotorola;
  extract({0x08, 0x00, 0x00, 0x10, 0xFF, 0xFF, 0x12, 0x34,  // first pixel, four samples
           0x00, 0x08, 0x00, 0x00, 0x07, 0xF8, 0x00, 0x00},
          16);
  ASSERT_NE(info_.thumbnail.thumb_data, nullptr);
  EXPECT_EQ(info_.thumbnail.thumb_bps, 8);
  EXPECT_EQ(info_.thumbnail.thumb_spp, 3);
  EXPECT_EQ(info_.thumbnail.thumb_row_bytes, 6);
  EXPECT_EQ(info_.thumbnail.thumb_length, 6u);
  EXPECT_EQ(std::vector<uint8_t>(info_.thumbnail.thumb_data, info_.thumbnail.thumb_data + 6),
            (std::vector<uint8_t>{0x00, 0x02, 0xFF, 0x01, 0x00, 0xFF}));
}

TEST_F(EmbeddedThumbnail, KodakSizeTheFileCannotHoldIsDropped) {
  info_.kodak.kodak_thumb_type = 1;
  info_.thumbnail.thumb_width = 100000;
  info_.thumbnail.thumb_height = 100000;
  info_.thumbnail.thumb_spp = 3;
  extract({1, 2, 3, 4}, 4);
  EXPECT_EQ(info_.thumbnail.thumb_data, nullptr);
  EXPECT_EQ(info_.thumbnail.thumb_length, 0u);
}

TEST_F(EmbeddedThumbnail, DifferenceRgbRunsRestartTheirAccumulators) {
  info_.kodak.kodak_thumb_type = 3;
  info_.thumbnail.thumb_width = 300;
  info_.thumbnail.thumb_height = 1;
  std::vector<uint8_t> data;
  for (int run : {256, 44}) {
    std::vector<int> deltas;
    for (int i = 0; i < run; ++i) deltas.insert(deltas.end(), {1, 2, -1});
    const std::vector<uint8_t> block = encode_difference_block(deltas);
    data.insert(data.end(), block.begin(), block.end());
  }
  extract(data, 1);
  ASSERT_NE(info_.thumbnail.thumb_data, nullptr);
  EXPECT_EQ(info_.thumbnail.thumb_bps, 16);
  EXPECT_EQ(info_.thumbnail.thumb_row_bytes, 1800);
  EXPECT_EQ(info_.thumbnail.thumb_length, 1800u);
  EXPECT_EQ(sample16(0), 1 << 4);
  EXPECT_EQ(sample16(255 * 3), 256 << 4);
  EXPECT_EQ(sample16(255 * 3 + 1), uint16_t(512 << 4));
  EXPECT_EQ(sample16(255 * 3 + 2), uint16_t(-256 << 4)) << "16-bit arithmetic wraps";
  EXPECT_EQ(sample16(256 * 3), 1 << 4) << "the second run starts again at 0";
  EXPECT_EQ(sample16(299 * 3), 44 << 4);
}

TEST_F(EmbeddedThumbnail, LuminanceChromaSinglePixelIsItsOwnGreyWorld) {
  info_.kodak.kodak_thumb_type = 2;
  info_.thumbnail.thumb_width = 1;
  info_.thumbnail.thumb_height = 1;
  extract(encode_difference_block({100, 0, 0}), 1);
  ASSERT_NE(info_.thumbnail.thumb_data, nullptr);
  EXPECT_EQ(info_.levels.maximum, 4095) << "the identity curve sets the level";
  const uint16_t expected = uint16_t(std::pow(100 / 4095.0f, 0.45f) * 65535.0f);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(sample16(c), expected);
}

TEST_F(EmbeddedThumbnail, LuminanceChromaAllZeroGivesZero) {
  info_.kodak.kodak_thumb_type = 2;
  info_.thumbnail.thumb_width = 3;  // odd sizes: the blocks past the edge are dropped
  info_.thumbnail.thumb_height = 3;
  std::vector<uint8_t> data;
  for (int block = 0; block < 2; ++block) {
    const std::vector<uint8_t> zeros = encode_difference_block(std::vector<int>(9, 0));
    data.insert(data.end(), zeros.begin(), zeros.end());
  }
  extract(data, 1);
  ASSERT_NE(info_.thumbnail.thumb_data, nullptr);
  EXPECT_EQ(info_.thumbnail.thumb_length, 54u);
  for (int i = 0; i < 27; ++i) EXPECT_EQ(sample16(i), 0) << i;
}

TEST_F(EmbeddedThumbnail, RolleiPreviewUsesDefaultGains) {
  copy_text(info_.metadata.make, "Rollei");
  info_.thumbnail.thumb_width = 2;
  info_.thumbnail.thumb_height = 1;
  info_.colour.camera_red = info_.colour.camera_green = info_.colour.camera_blue = 0.0f;
  extract({0xFF, 0xFF, 0x00, 0x00}, 4);
  ASSERT_NE(info_.thumbnail.thumb_data, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(info_.thumbnail.thumb_data, info_.thumbnail.thumb_data + 6),
            (std::vector<uint8_t>{255, 255, 255, 0, 0, 0}));
}

TEST_F(EmbeddedThumbnail, RolleiPreviewIsBigEndianWhateverTheFilesOrder) {
  copy_text(info_.metadata.make, "Rollei");
  info_.order = kByteOrderIntel;
  info_.thumbnail.thumb_width = 1;
  info_.thumbnail.thumb_height = 1;
  extract({0x00, 0x1F}, 2);  // red alone at full scale
  ASSERT_NE(info_.thumbnail.thumb_data, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(info_.thumbnail.thumb_data, info_.thumbnail.thumb_data + 3),
            (std::vector<uint8_t>{255, 0, 0}));
}

TEST_F(EmbeddedThumbnail, CompanionJpegBesideTheRawFile) {
  test_support::ScratchDir dir;
  const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xD9};
  test_support::write_file_bytes(dir / "a.ORF", std::vector<uint8_t>{1});
  test_support::write_file_bytes(dir / "a.jpg", jpeg);
  extract_embedded_thumbnail(&info_, (dir / "a.ORF").c_str());
  ASSERT_NE(info_.thumbnail.thumb_data, nullptr);
  EXPECT_EQ(info_.thumbnail.thumb_length, 4u);
  EXPECT_EQ(std::vector<uint8_t>(info_.thumbnail.thumb_data, info_.thumbnail.thumb_data + 4), jpeg);

  test_support::write_file_bytes(dir / "a.JPG", std::vector<uint8_t>{0xFF, 0xD8});
  info_.thumbnail.thumb_length = 0;
  extract_embedded_thumbnail(&info_, (dir / "a.orf").c_str());
  EXPECT_EQ(info_.thumbnail.thumb_length, 2u) << "upper case is looked for first";

  release_block(info_.thumbnail.thumb_data);
  info_.thumbnail.thumb_length = 0;
  extract_embedded_thumbnail(&info_, (dir / "b.ORF").c_str());
  EXPECT_EQ(info_.thumbnail.thumb_data, nullptr);
  EXPECT_EQ(info_.thumbnail.thumb_length, 0u);
}

}  // namespace
