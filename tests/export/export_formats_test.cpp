/*
 * Checks the table of export formats: the four-character type codes, the contents and order of the
 * menu rows, and the independence of copied rows. The rows come from one shared list that the
 * tests read through references, so a test that changed a row in place would affect the others.
 */
#include "export/export_formats.h"

#include <gtest/gtest.h>

namespace {

TEST(ExportFormats, FourCharacterCodesPutTheFirstCharacterHighest) {
  EXPECT_EQ(fourCharCode("TIFF"), 0x54494646u);
  EXPECT_EQ(kExportJpeg2000, 0x6A703220u);  // trailing blank
  EXPECT_EQ(kExportPhotoshop, 0x38425053u);
}

TEST(ExportFormats, TheMenuHasElevenRowsInOrder) {
  const auto& rows = ExporterArray::sharedExporterArray().exporterArray();
  // An assertion that stops the test, because the loop below indexes `expected` by the row number.
  ASSERT_EQ(rows.size(), 11u);
  struct Expected {
    const char* description;
    const char* extension;
    const char* mime;
    QVExportFileType type;
    const char* flags;  // options, 16-bit, EXIF, thumbnail, ICC
  };
  // Extension and MIME type do not identify a row: three rows share jxl and two share jpg, so the
  // type code tells them apart.
  const Expected expected[] = {
      {"JPEG XL Lossless", "jxl", "image/jxl", fourCharCode("jxls"), "01101"},
      {"JPEG XL Near Lossless", "jxl", "image/jxl", fourCharCode("jxln"), "01101"},
      {"JPEG XL Lossy", "jxl", "image/jxl", fourCharCode("jxly"), "11101"},
      {"TIFF", "tif", "image/tiff", fourCharCode("TIFF"), "11111"},
      {"JPEG (smaller)", "jpg", "image/jpeg", fourCharCode("jpgi"), "10111"},
      {"JPEG (faster)", "jpg", "image/jpeg", fourCharCode("JPEG"), "10111"},
      {"JPEG 2000", "jp2", "image/jpeg2000-image", fourCharCode("jp2 "), "10000"},
      {"PNG", "png", "image/png", fourCharCode("PNGf"), "11101"},
      {"Photoshop", "psd", "image/x-photoshop", fourCharCode("8BPS"), "11101"},
      {"Photoshop Large (PSB)", "psb", "image/x-photoshop", fourCharCode("PSBf"), "11101"},
      {"HEIC", "heic", "image/heic", fourCharCode("heic"), "10111"},
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    const ExporterObject& row = *rows[i];
    EXPECT_EQ(row.description(), expected[i].description);
    EXPECT_EQ(row.extension(), expected[i].extension);
    EXPECT_EQ(row.mimeType(), expected[i].mime);
    EXPECT_EQ(row.fileType(), expected[i].type);
    // The five flags are joined into one string so that a mismatch prints them together. "10111",
    // for example, is a row with options, EXIF, thumbnail and ICC profile but no 16-bit channels.
    const std::string flags = {row.hasOptions() ? '1' : '0',
                               row.supports16bitChannels() ? '1' : '0',
                               row.supportsEXIF() ? '1' : '0', row.supportsThumbnail() ? '1' : '0',
                               row.supportsICCProfile() ? '1' : '0'};
    EXPECT_EQ(flags, expected[i].flags);
  }
}

TEST(ExportFormats, TheListIsBuiltOnce) {
  // Comparing addresses shows that both calls return the same object and not merely equal lists.
  EXPECT_EQ(&ExporterArray::sharedExporterArray(), &ExporterArray::sharedExporterArray());
}

TEST(ExportFormats, ACopyIsADistinctObjectWithEqualFields) {
  // Index 9 is the tenth row, Photoshop Large (PSB), whose flags are mixed, so the comparison
  // covers both set and unset ones.
  const auto& row = ExporterArray::sharedExporterArray().exporterArray()[9];
  const auto copy = row->copyWithZone();
  EXPECT_NE(copy.get(), row.get());
  EXPECT_EQ(copy->description(), row->description());
  EXPECT_EQ(copy->extension(), row->extension());
  EXPECT_EQ(copy->mimeType(), row->mimeType());
  EXPECT_EQ(copy->fileType(), row->fileType());
  EXPECT_EQ(copy->hasOptions(), row->hasOptions());
  EXPECT_EQ(copy->supports16bitChannels(), row->supports16bitChannels());
  EXPECT_EQ(copy->supportsEXIF(), row->supportsEXIF());
  EXPECT_EQ(copy->supportsICCProfile(), row->supportsICCProfile());
  EXPECT_EQ(copy->supportsThumbnail(), row->supportsThumbnail());
  // Only the copy is changed. If it shared its text with the row, the shared list would now hold
  // "changed".
  copy->setDescription("changed");
  EXPECT_EQ(row->description(), "Photoshop Large (PSB)");
}

}  // namespace
