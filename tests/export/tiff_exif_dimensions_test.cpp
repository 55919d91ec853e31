/*
 * Checks widenExifPixelDimensions, which turns the EXIF pixel dimensions of a TIFF file from
 * 16-bit SHORT into 32-bit LONG entries and saves them under the same path. Each test writes a
 * small file to a scratch folder, runs the function and reads the file again, either parsed or
 * byte by byte. The values, the other entries and the byte order must survive, and a file that is
 * refused must keep its exact bytes.
 */
#include "export/tiff_exif_dimensions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "export/metadata_tiff.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/temp_file.h"

namespace {

constexpr uint16_t kPixelX = 0xA002;
constexpr uint16_t kPixelY = 0xA003;
constexpr uint16_t kColorSpace = 0xA001;

// The orientation entry gives the primary directory content of its own beside the EXIF data.
// Callers list the EXIF entries in ascending tag order, as TIFF requires.
std::vector<uint8_t> tiff_with_exif(std::vector<MetadataTiffEntry> exif) {
  MetadataTiff tiff;
  const uint16_t orientation[] = {1};
  tiff.primary.push_back(tiffShortEntry(0x0112, orientation));
  tiff.exif = std::move(exif);
  return writeMetadataTiff(tiff);
}

TEST(TiffExifDimensions, ShortDimensionsBecomeLongWithTheirValues) {
  const uint16_t x[] = {640};
  const uint16_t y[] = {480};
  const uint16_t space[] = {1};
  test_support::ScratchDir scratch;
  const auto path = scratch / "out.tif";
  test_support::write_file_bytes(
      path, tiff_with_exif({tiffShortEntry(kColorSpace, space), tiffShortEntry(kPixelX, x),
                            tiffShortEntry(kPixelY, y)}));
  ASSERT_TRUE(widenExifPixelDimensions(path));
  const auto read = readMetadataTiff(test_support::read_file_bytes(path));
  ASSERT_TRUE(read);
  const uint32_t wide_x[] = {640};
  const uint32_t wide_y[] = {480};
  const std::vector<MetadataTiffEntry> expected = {tiffShortEntry(kColorSpace, space),
                                                   tiffLongEntry(kPixelX, wide_x),
                                                   tiffLongEntry(kPixelY, wide_y)};
  // Comparing the whole list also proves that the color space entry stays a SHORT and that the
  // order is kept.
  EXPECT_EQ(read->exif, expected);
  // A second pass finds nothing left to change.
  const std::vector<uint8_t> once = test_support::read_file_bytes(path);
  ASSERT_TRUE(widenExifPixelDimensions(path));
  EXPECT_EQ(test_support::read_file_bytes(path), once);
}

TEST(TiffExifDimensions, BigEndianFilesKeepTheirOrder) {
  // The EXIF directory starts at 26 with a two-byte count, so its entry has the tag at 28, the
  // type at 30, the count at 32 and the value at 36. A SHORT sits at the start of the four-byte
  // value field, hence 12 34 00 00.
  const std::vector<uint8_t> big = {
      'M', 'M', 0, 42, 0, 0, 0, 8,                             // header, primary directory at 8
      0, 1, 0x87, 0x69, 0, 4, 0, 0, 0, 1, 0, 0, 0, 26,         // the EXIF directory is at 26
      0, 0, 0, 0,                                              // no next directory
      0, 1, 0xA0, 0x02, 0, 3, 0, 0, 0, 1, 0x12, 0x34, 0, 0,  // PixelXDimension, SHORT
      0, 0, 0, 0,
  };
  test_support::ScratchDir scratch;
  const auto path = scratch / "big.tif";
  test_support::write_file_bytes(path, big);
  ASSERT_TRUE(widenExifPixelDimensions(path));
  const std::vector<uint8_t> widened = test_support::read_file_bytes(path);
  // Type LONG, then the value 0x1234 in four big-endian bytes.
  EXPECT_EQ(std::vector<uint8_t>(widened.begin() + 30, widened.begin() + 32),
            (std::vector<uint8_t>{0, 4}));
  // The value has to move as well: with just the type changed, 12 34 00 00 would read as
  // 0x12340000.
  EXPECT_EQ(std::vector<uint8_t>(widened.begin() + 36, widened.begin() + 40),
            (std::vector<uint8_t>{0, 0, 0x12, 0x34}));
}

// Cut or foreign files are refused without a change; a TIFF without EXIF needs none.
TEST(TiffExifDimensions, BrokenFilesAreLeftAlone) {
  const uint16_t x[] = {640};
  const std::vector<uint8_t> whole = tiff_with_exif({tiffShortEntry(kPixelX, x)});
  MetadataTiff plain;
  const uint16_t orientation[] = {1};
  plain.primary.push_back(tiffShortEntry(0x0112, orientation));
  struct Case {
    std::vector<uint8_t> bytes;
    bool ok;
  };
  // The result tells whether the file could be processed, not whether it changed: the last case
  // has nothing to widen and still returns true.
  const Case cases[] = {
      {std::vector<uint8_t>(whole.begin(), whole.begin() + 44), false},
      {std::vector<uint8_t>(whole.begin(), whole.begin() + 12), false},
      {std::vector<uint8_t>{'G', 'I', 'F', '8', '9', 'a', 0, 0}, false},
      {{}, false},
      {writeMetadataTiff(plain), true},
  };
  test_support::ScratchDir scratch;
  const auto path = scratch / "case.tif";
  for (const Case& c : cases) {
    test_support::write_file_bytes(path, c.bytes);
    EXPECT_EQ(widenExifPixelDimensions(path), c.ok) << c.bytes.size();
    // Holds for accepted and refused cases alike, since not one of them has a dimension that can
    // be widened.
    EXPECT_EQ(test_support::read_file_bytes(path), c.bytes);
  }
  EXPECT_FALSE(widenExifPixelDimensions(scratch / "missing.tif"));
}

}  // namespace
