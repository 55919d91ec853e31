// A TIFF strip or tile whose data start inside the file's header or one of its directories would
// develop those bytes as pixels: such a file is damaged, and the block is named, whatever its
// coding, whichever way it is read. A sparse file's empty block at offset 0 is no such block.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/imageio/image_source.h"
#include "tests/platform/imageio/standard_image_files.h"
#include "tests/platform/imageio/tiff_block_edits.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/temp_file.h"

namespace {

namespace fs = std::filesystem;
using test_support::TiffOptions;

constexpr uint64_t kClassicHeaderBytes = 8, kBigTiffHeaderBytes = 16;
// A directory's entry count, then its entries.
constexpr uint64_t kClassicCountBytes = 2, kClassicEntryBytes = 12;
constexpr uint64_t kBigTiffCountBytes = 8, kBigTiffEntryBytes = 20;

TiffOptions options(uint16_t photometric, uint16_t compression, bool tiled, bool big) {
  TiffOptions options;
  options.photometric = photometric;
  options.compression = compression;
  options.tiled = tiled;
  options.big = big;
  return options;
}

// 37 x 21 pixels: 3 strips of 8 rows (2 of 16 when JPEG-coded), or 3 x 2 tiles of 16.
std::vector<uint8_t> tiff_bytes(const TiffOptions& options) {
  const test_support::SampleImage image = test_support::make_sample_image(
      37, 21, 3, 8, false,
      [](uint32_t x, uint32_t y, uint32_t c) { return (x * 7 + y * 13 + c * 29) % 251; });
  test_support::TempFile file(std::vector<uint8_t>{}, ".tif");
  test_support::write_tiff(file.path(), image, options);
  return test_support::read_file_bytes(file.path());
}

struct Decoded {
  bool pixels = false;
  ImageSourceProperties seen;
};

// The whole picture and a reduced one, each as decoding found it.
std::vector<Decoded> decode_both_ways(const fs::path& path) {
  std::vector<Decoded> ways(2);
  ways[0].pixels = decode_image_source(path, &ways[0].seen).has_value();
  ways[1].pixels = decode_image_source_thumbnail(path, 8, &ways[1].seen).has_value();
  return ways;
}

TEST(TiffBlockPlacement, ABlockStartingInsideTheHeaderOrADirectoryIsNamedDamaged) {
  using D = ImageSourceDefect;
  using B = ImageDataBlock;
  const auto in_header = [](uint64_t at) {
    return [at](const std::vector<uint8_t>&) { return at; };
  };
  // Inside entry `entry` of the first directory.
  const auto in_directory = [](uint64_t count_bytes, uint64_t entry_bytes, uint64_t entry) {
    return [=](const std::vector<uint8_t>& bytes) {
      return test_support::tiff_first_directory(bytes) + count_bytes + entry * entry_bytes;
    };
  };
  const struct {
    const char* name;
    TiffOptions options;
    uint32_t index;
    std::function<uint64_t(const std::vector<uint8_t>&)> offset;
    ImageSourceDefect defect;
    ImageDataBlock block;
    std::optional<uint64_t> byte_count = std::nullopt;
  } cases[] = {
      {"tile_at_0.tif", options(PHOTOMETRIC_RGB, COMPRESSION_NONE, true, false), 4, in_header(0),
       D::kBlockInsideHeader, B::kTile},
      {"strip_at_0.tif", options(PHOTOMETRIC_RGB, COMPRESSION_NONE, false, false), 2, in_header(0),
       D::kBlockInsideHeader, B::kStrip},
      {"strip_in_header.tif", options(PHOTOMETRIC_RGB, COMPRESSION_NONE, false, false), 1,
       in_header(kClassicHeaderBytes - 1), D::kBlockInsideHeader, B::kStrip},
      // libtiff writes the directory last: the strip's rows would also run past the file's end.
      {"strip_in_directory.tif", options(PHOTOMETRIC_RGB, COMPRESSION_NONE, false, false), 1,
       in_directory(kClassicCountBytes, kClassicEntryBytes, 1), D::kBlockInsideDirectory,
       B::kStrip},
      {"deflate_tile_at_0.tif", options(PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE, true, false), 0,
       in_header(0), D::kBlockInsideHeader, B::kTile},
      // libtiff's RGBA reader, which reads YCbCr.
      {"ycbcr_strip_at_0.tif", options(PHOTOMETRIC_YCBCR, COMPRESSION_JPEG, false, false), 1,
       in_header(0), D::kBlockInsideHeader, B::kStrip},
      {"strip_in_header.btf", options(PHOTOMETRIC_RGB, COMPRESSION_NONE, false, true), 2,
       in_header(kBigTiffHeaderBytes - 1), D::kBlockInsideHeader, B::kStrip},
      {"tile_in_directory.btf", options(PHOTOMETRIC_RGB, COMPRESSION_NONE, true, true), 5,
       in_directory(kBigTiffCountBytes, kBigTiffEntryBytes, 2), D::kBlockInsideDirectory, B::kTile},
      // A sparse file's: undecoded as before, and named neither damaged nor a form.
      {"empty_tile_at_0.tif", options(PHOTOMETRIC_RGB, COMPRESSION_NONE, true, false), 4,
       in_header(0), D::kNone, B::kNone, 0},
  };
  test_support::ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = tiff_bytes(c.options);
    test_support::write_file_bytes(dir / c.name, bytes);
    ASSERT_TRUE(decode_image_source(dir / c.name));
    ASSERT_TRUE(test_support::place_tiff_block(bytes, c.index, c.offset(bytes), c.byte_count));
    test_support::write_file_bytes(dir / c.name, bytes);
    const auto properties = read_image_source_properties(dir / c.name);
    ASSERT_TRUE(properties);
    EXPECT_EQ(properties->defect, c.defect);
    EXPECT_EQ(properties->defective_block, c.block);
    for (const Decoded& way : decode_both_ways(dir / c.name)) {
      EXPECT_FALSE(way.pixels);
      EXPECT_FALSE(way.seen.truncated);
      EXPECT_EQ(way.seen.defect, c.defect);
      EXPECT_EQ(way.seen.defective_block, c.block);
    }
    const auto refusal = image_source_refusal(dir / c.name);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->type, ImageSourceType::kTIFF);
    EXPECT_EQ(refusal->defect, c.defect != D::kNone ? c.defect : D::kUnexplained);
    EXPECT_EQ(refusal->defective_block, c.block);
    EXPECT_EQ(refusal->defective_block_index, c.block != B::kNone ? c.index : 0);
  }
}

}  // namespace
