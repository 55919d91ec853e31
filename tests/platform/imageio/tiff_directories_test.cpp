// Image data start nowhere inside a TIFF's structure: the EXIF, GPS and Interoperability
// directories and the sub-image directories are the file's structure as much as its chain of
// images, and a strip moved into one of them is named damaged. Directories that point at each
// other in loops are each read once.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/imageio/image_source.h"
#include "tests/platform/imageio/tiff_block_edits.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/temp_file.h"
#include "tests/support/tiff_builder.h"

namespace tiff_directories_test {

namespace fs = std::filesystem;
using test_support::TiffIfd;
using test_support::TiffType;

constexpr int64_t kWidth = 16, kHeight = 12, kRowsPerStrip = 4;
// The entry count before a classic directory's first entry.
constexpr uint64_t kEntryCountBytes = 2;

// A 16 x 12 RGB image in three strips, with EXIF (and its Interoperability directory), GPS and a
// sub-image directory; `loops` points the EXIF directory back at the first and the sub-image
// directory at itself.
std::vector<uint8_t> tiff_with_directories(bool loops) {
  test_support::TiffBuilder builder;
  TiffIfd& image = builder.add_ifd();
  image.set(TiffTag::kImageWidth, TiffType::u32, {kWidth});
  image.set(TiffTag::kImageLength, TiffType::u32, {kHeight});
  image.set(TiffTag::kBitsPerSample, TiffType::u16, {8, 8, 8});
  image.set(TiffTag::kCompression, TiffType::u16, {COMPRESSION_NONE});
  image.set(TiffTag::kPhotometricInterpretation, TiffType::u16, {PHOTOMETRIC_RGB});
  image.set(TiffTag::kSamplesPerPixel, TiffType::u16, {3});
  image.set(TiffTag::kRowsPerStrip, TiffType::u32, {kRowsPerStrip});
  image.set(TiffTag::kPlanarConfiguration, TiffType::u16, {PLANARCONFIG_CONTIG});
  std::vector<std::vector<uint8_t>> strips;
  for (int64_t s = 0; s < kHeight / kRowsPerStrip; ++s) {
    std::vector<uint8_t> strip(kWidth * kRowsPerStrip * 3);
    for (size_t i = 0; i < strip.size(); ++i) strip[i] = static_cast<uint8_t>(i * 7 + s * 40);
    strips.push_back(std::move(strip));
  }
  image.set_strips(std::move(strips));
  TiffIfd& exif = image.exif_ifd();
  exif.set_rationals(TiffTag::kExposureTime, {{1, 125}});
  exif.set_ascii(TiffTag::kUserComment, "a comment long enough to be kept outside its entry");
  exif.add_child(TiffTag::kInteroperabilityIfd).set_ascii(1, "R98");
  TiffIfd& gps = image.gps_ifd();
  gps.set(0, TiffType::u8, {2, 3, 0, 0});
  gps.set_rationals(2, {{50, 1}, {5, 1}, {30, 1}});
  TiffIfd& sub = image.add_sub_ifd();
  sub.set(TiffTag::kImageWidth, TiffType::u32, {4});
  sub.set(TiffTag::kImageLength, TiffType::u32, {3});
  if (loops) {
    exif.set_offsets(TiffTag::kExifIfd, TiffType::u32, {image.ref()});
    sub.set_offsets(TiffTag::kSubIfds, TiffType::u32, {sub.ref()});
  }
  // Room after the structure, so that a strip moved into it stays inside the file.
  builder.add_payload(std::vector<uint8_t>(512, 0));
  return builder.bytes();
}

// The offset of the directory a chain of pointer tags leads to from the first directory.
uint64_t directory_at(const std::vector<uint8_t>& bytes, std::vector<uint16_t> tags) {
  uint64_t at = test_support::tiff_first_directory(bytes);
  for (const uint16_t tag : tags) {
    const std::optional<uint64_t> next = test_support::tiff_entry_value(bytes, at, tag);
    EXPECT_TRUE(next) << tag;
    at = next.value_or(0);
  }
  return at;
}

TEST(TiffDirectories, AStripInsideAnyDirectoryIsNamedDamaged) {
  const struct {
    const char* name;
    std::vector<uint16_t> path;
  } cases[] = {
      {"EXIF", {TIFFTAG_EXIFIFD}},
      {"GPS", {TIFFTAG_GPSIFD}},
      {"Interoperability", {TIFFTAG_EXIFIFD, TIFFTAG_INTEROPERABILITYIFD}},
      {"sub-image", {TIFFTAG_SUBIFD}},
  };
  test_support::ScratchDir dir;
  for (const bool loops : {false, true}) {
    const std::vector<uint8_t> whole = tiff_with_directories(loops);
    test_support::write_file_bytes(dir / "whole.tif", whole);
    ASSERT_TRUE(decode_image_source(dir / "whole.tif")) << loops;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (loops ? " with loops" : ""));
      std::vector<uint8_t> bytes = whole;
      const uint64_t directory = directory_at(bytes, c.path);
      ASSERT_TRUE(test_support::place_tiff_block(bytes, 1, directory + kEntryCountBytes));
      const fs::path path = dir / "moved.tif";
      test_support::write_file_bytes(path, bytes);
      ImageSourceProperties seen;
      EXPECT_FALSE(decode_image_source(path, &seen));
      EXPECT_EQ(seen.defect, ImageSourceDefect::kBlockInsideDirectory);
      EXPECT_EQ(seen.defective_block, ImageDataBlock::kStrip);
      EXPECT_EQ(seen.defective_block_index, 1u);
      EXPECT_FALSE(seen.truncated);
    }
  }
}

}  // namespace tiff_directories_test
