/*
 * Checks the row stride, total size and failure results of export buffers, and that wrapping a
 * buffer as an export image shares its pixels instead of copying them.
 */
#include "export/export_buffer.h"

#include <gtest/gtest.h>

#include "tests/export/export_fixtures.h"

namespace {

TEST(ExportBuffer, RowsAreMultiplesOf64ButNeverPowersOfTwo) {
  struct Case {
    int64_t height, width, bytes_per_pixel, row_bytes, size;
  };
  // The stride is rounded up to 64 bytes, and 64 more are added while it is a power of two: 1000 x
  // 6 = 6000 becomes 6016. The sizes fit four rows beyond the height, rounded up to 4096-byte
  // pages: 5 x 6016 = 30080 becomes 32768.
  const Case cases[] = {
      {100, 16, 4, 192, 20480},  // 64 and 128 are powers of two; 19968 bytes in whole pages
      {1, 20, 4, 192, 4096},     // 80 is raised to 128, a power of two
      {1, 1000, 6, 6016, 32768},
      {3, 1, 1, 192, 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    ExportBuffer buffer;
    ASSERT_EQ(make_export_buffer(&buffer, c.height, c.width, c.bytes_per_pixel), 0);
    EXPECT_EQ(buffer.image.row_bytes, c.row_bytes);
    EXPECT_EQ(buffer.image.width, c.width);
    EXPECT_EQ(buffer.image.height, c.height);
    EXPECT_EQ(buffer.size, static_cast<uint64_t>(c.size));
    EXPECT_EQ(buffer.image.data, buffer.storage.get());
    static_cast<uint8_t*>(buffer.image.data)[buffer.size - 1] = 1;  // the whole size is ours
  }
}

TEST(ExportBuffer, ImpossibleSizesFailWithTheMemoryError) {
  ExportBuffer buffer;
  EXPECT_EQ(make_export_buffer(&buffer, 0, 10, 4), kExportMemoryError);
  EXPECT_EQ(make_export_buffer(&buffer, 10, -1, 4), kExportMemoryError);
  // This size overflows 64 bits as a product of height and width; in the next case the row's bytes
  // alone already do.
  EXPECT_EQ(make_export_buffer(&buffer, int64_t{1} << 40, int64_t{1} << 40, 6), kExportMemoryError);
  EXPECT_EQ(make_export_buffer(&buffer, 3, INT64_MAX / 2, 6), kExportMemoryError);
  // A failed call leaves the buffer empty, with neither pixels nor storage.
  EXPECT_EQ(buffer.image.data, nullptr);
  EXPECT_EQ(buffer.storage, nullptr);
}

// Since the wrapped image points at the same pixels, the buffer's owner has to outlive it. 48 bits
// a pixel means three 16-bit components.
TEST(ExportBuffer, TheExportImageWrapsTheSamePixels) {
  const auto image = export_test::rgb48_image(4, 3);
  const auto profile = export_test::rgb_profile("Wide");
  const auto wrapped = cgImageForExportFromBuffer(&image.buffer, profile.get(), 48);
  ASSERT_TRUE(wrapped.has_value());
  EXPECT_EQ(wrapped->pixels.data, image.buffer.data);
  EXPECT_EQ(wrapped->pixels.row_bytes, image.buffer.row_bytes);
  EXPECT_EQ(wrapped->bits_per_component, 16);
  EXPECT_FALSE(wrapped->perceptual_intent);
  EXPECT_EQ(wrapped->icc_profile.size(), icc_profile_bytes(profile.get()).size());
  const auto narrow = cgImageForExportFromBuffer(&image.buffer, nullptr, 32);
  EXPECT_EQ(narrow->bits_per_pixel, 32);
  EXPECT_TRUE(narrow->perceptual_intent);
  EXPECT_TRUE(narrow->icc_profile.empty());  // device RGB
  EXPECT_FALSE(cgImageForExportFromBuffer(nullptr, nullptr, 32).has_value());
}

}  // namespace
