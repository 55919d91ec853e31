/*
 * Checks the fax page writer in two ways: against exact bytes, and by wrapping its output as the
 * single strip of a TIFF that libtiff, a decoder of its own, reads back row by row.
 */
#include "tests/support/fax_g4_page.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/kit_tests/libtiff_handle.h"
#include "tests/support/tiff_builder.h"

namespace test_support {
namespace {

TEST(FaxG4Page, CodesTheBarAndTheBadCodeBitForBit) {
  // Horizontal mode, white 8, black 16, vertical 0; three vertical 0s; two end-of-line codes.
  EXPECT_EQ(fax_g4_bar_page(2), (std::vector<uint8_t>{0x33, 0x05, 0xFC, 0x00, 0x40, 0x04}));
  // Row 0 takes 19 bits and the end code 24. With three one-bit codes between them that is 46
  // bits, or 6 bytes; with the 16-bit bad code it is 59, or 8 bytes.
  EXPECT_EQ(fax_g4_bar_page(2, 1),
            (std::vector<uint8_t>{0x33, 0x05, 0xE0, 0x20, 0x00, 0x02, 0x00, 0x20}));
}

TEST(FaxG4Page, LibtiffDecodesTheBarOnEveryRow) {
  constexpr uint32_t kWidth = 40, kHeight = 5;
  TiffBuilder tiff;
  TiffIfd& page = tiff.add_ifd();
  page.set(TiffTag::kImageWidth, TiffType::u32, {kWidth});
  page.set(TiffTag::kImageLength, TiffType::u32, {kHeight});
  page.set(TiffTag::kCompression, TiffType::u16, {COMPRESSION_CCITTFAX4});
  page.set(TiffTag::kPhotometricInterpretation, TiffType::u16, {PHOTOMETRIC_MINISWHITE});
  page.set(TiffTag::kRowsPerStrip, TiffType::u32, {kHeight});
  page.set_strips({fax_g4_bar_page(kHeight)});
  TempFile file = tiff.write_temp_file();
  TiffHandle tif = open_with_libtiff(file.path());
  ASSERT_TRUE(tif);
  // One bit a pixel, 1 for black: columns 8 to 23 are bytes 1 and 2.
  const std::vector<uint8_t> bar_row = {0x00, 0xFF, 0xFF, 0x00, 0x00};
  std::vector<uint8_t> row(bar_row.size());
  for (uint32_t y = 0; y < kHeight; ++y) {
    // Rows are read in order from 0, since each is coded against the one above it.
    ASSERT_EQ(TIFFReadScanline(tif.get(), row.data(), y, 0), 1) << y;
    EXPECT_EQ(row, bar_row) << y;
  }
}

}  // namespace
}  // namespace test_support
