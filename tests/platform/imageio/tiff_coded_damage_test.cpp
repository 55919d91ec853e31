// A TIFF strip whose coded data its decoder finds bad or missing is damaged, and named with the
// line of it where the decoder said so: whether the decoder stops there, or only warns and hands
// back rows made of what is left (the fax decoders, libjpeg), as streaks.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "platform/imageio/image_source.h"
#include "tests/platform/imageio/tiff_block_edits.h"
#include "tests/platform/imageio/tiff_coded_files.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/temp_file.h"

namespace tiff_coded_damage_test {

namespace fs = std::filesystem;
using test_support::coded_tiff_options;
using test_support::TiffOptions;
using Damage = std::function<bool(std::vector<uint8_t>&)>;

// `count` bytes of strip `index` set to `value`, from `at` bytes into it.
Damage fill(uint32_t index, uint64_t at, uint64_t count, uint8_t value) {
  return [=](std::vector<uint8_t>& bytes) {
    return test_support::fill_tiff_block(bytes, index, at, count, value);
  };
}

// Strip `index` holding only its first `keep` of every `of` bytes.
Damage cut(uint32_t index, uint64_t keep, uint64_t of) {
  return [=](std::vector<uint8_t>& bytes) {
    return test_support::cut_tiff_block(bytes, index, keep, of);
  };
}

struct DamagedStrip {
  const char* name;
  TiffOptions options;
  uint32_t components;
  Damage damage;
  uint32_t strip;
  std::optional<uint32_t> line;
};

// The file develops whole, then, damaged, is refused both ways as damage at its strip and line.
void expect_refused_at_strip_and_line(const DamagedStrip& c, const fs::path& dir) {
  SCOPED_TRACE(c.name);
  const fs::path path = dir / c.name;
  std::vector<uint8_t> bytes = test_support::coded_tiff_bytes(c.options, c.components);
  test_support::write_file_bytes(path, bytes);
  ASSERT_TRUE(decode_image_source(path));
  ASSERT_TRUE(c.damage(bytes));
  test_support::write_file_bytes(path, bytes);
  ImageSourceProperties whole, reduced;
  EXPECT_FALSE(decode_image_source(path, &whole));
  EXPECT_FALSE(decode_image_source_thumbnail(path, 16, &reduced));
  for (const ImageSourceProperties& seen : {whole, reduced}) {
    EXPECT_EQ(seen.defect, ImageSourceDefect::kCodedDataRejected);
    EXPECT_EQ(seen.defective_block, ImageDataBlock::kStrip);
    EXPECT_EQ(seen.defective_block_index, c.strip);
    EXPECT_EQ(seen.defective_line, c.line);
  }
  const auto refusal = image_source_refusal(path);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->type, ImageSourceType::kTIFF);
  EXPECT_FALSE(refusal->truncated);
  EXPECT_EQ(refusal->defect, ImageSourceDefect::kCodedDataRejected);
  EXPECT_EQ(refusal->defective_block_index, c.strip);
  EXPECT_EQ(refusal->defective_line, c.line);
}

// The fax decoders warn of a row too short or too long and of data that run out, libjpeg of data
// that end early or break off; each hands back rows. libjpeg may tell only at the end of a
// strip's data, after its last row: no line is named then.
TEST(TiffCodedDamage, DataADecoderOnlyWarnsOfAreDamageAtTheirStripAndLine) {
  const TiffOptions g4 = coded_tiff_options(PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, 1);
  // YCbCr is read by libtiff's RGBA reader, a strip at a time; grey line by line.
  const TiffOptions ycbcr = coded_tiff_options(PHOTOMETRIC_YCBCR, COMPRESSION_JPEG);
  const TiffOptions grey = coded_tiff_options(PHOTOMETRIC_MINISBLACK, COMPRESSION_JPEG);
  const DamagedStrip cases[] = {
      {"g4_ones.tif", g4, 1, fill(2, 10, 8, 0xFF), 2, 4},
      {"g4_cut.tif", g4, 1, cut(3, 1, 2), 3, 2},
      {"jpeg_cut.tif", ycbcr, 3, cut(1, 1, 3), 1, 0},
      {"jpeg_ones.tif", ycbcr, 3, fill(1, 300, 8, 0xFF), 1, 0},
      {"jpeg_zeroed.tif", ycbcr, 3, fill(2, 700, 400, 0), 2, std::nullopt},
      {"grey_jpeg_cut.tif", grey, 1, cut(1, 3, 5), 1, 8},
      {"grey_jpeg_ones.tif", grey, 1, fill(1, 700, 8, 0xFF), 1, 8},
  };
  test_support::ScratchDir dir;
  for (const auto& c : cases) expect_refused_at_strip_and_line(c, dir.path());
}

// LZW, Deflate, PackBits, ZSTD and fax data a decoder cannot go on with; the fax decoder stops
// after a warning alone.
TEST(TiffCodedDamage, DataThatStopADecoderAreDamageAtTheirStripAndLine) {
  const TiffOptions g3 = coded_tiff_options(PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX3, 1);
  const DamagedStrip cases[] = {
      {"lzw_ones.tif", coded_tiff_options(PHOTOMETRIC_RGB, COMPRESSION_LZW), 3,
       fill(1, 500, 8, 0xFF), 1, 2},
      {"deflate_cut.tif", coded_tiff_options(PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE), 3,
       cut(2, 1, 2), 2, 1},
      {"packbits_cut.tif", coded_tiff_options(PHOTOMETRIC_RGB, COMPRESSION_PACKBITS), 3,
       cut(3, 1, 2), 3, 4},
      {"zstd_zeroed.tif", coded_tiff_options(PHOTOMETRIC_MINISBLACK, COMPRESSION_ZSTD), 1,
       fill(4, 10, 64, 0), 4, 0},
      {"g3_ones.tif", g3, 1, fill(2, 5, 8, 0xFF), 2, 7},
      {"g3_cut.tif", g3, 1, cut(4, 1, 3), 4, 2},
  };
  test_support::ScratchDir dir;
  for (const auto& c : cases) expect_refused_at_strip_and_line(c, dir.path());
}

}  // namespace tiff_coded_damage_test
