/*
 * Checks how an uncompressed thumbnail in a raw record is measured, bounded and reduced before
 * display, and how sizes and orientations are worked out. The records are filled by hand with grey
 * bytes, so both the layout and the resulting pixels are known beforehand.
 */
#include "app/document/document_thumbnail.h"

#include <gtest/gtest.h>

#include <cstring>

#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/record_heap.h"

namespace {

using namespace document_thumbnail;

// A record holding an uncompressed thumbnail of `bytes` stored bytes.
struct ThumbRecord {
  // Clears the record before filling it, since its fields start out without values. The record
  // takes over the data block, and the destructor releases whatever it still holds.
  ThumbRecord(int32_t width, int32_t height, uint32_t bytes) {
    clear_image_info(&record);
    record.thumbnail.thumb_width = width;
    record.thumbnail.thumb_height = height;
    record.thumbnail.thumb_spp = 3;
    record.thumbnail.thumb_bps = 8;
    HeapArray<uint8_t> data = heap_array_zeroed<uint8_t>(bytes);
    std::memset(data.get(), 0x80, bytes);
    replace_block(record.thumbnail.thumb_data, std::move(data));
    record.thumbnail.thumb_length = bytes;
  }
  ~ThumbRecord() { release_image_info(&record); }
  _QVImageInfo record;
};

TEST(DocumentThumbnailTest, TheLayoutIsCompletedFromTheRecord) {
  ThumbRecord thumb(160, 120, 160 * 120 * 3);
  // Zero stands for a value the record does not give; 8 bits and 3 samples are filled in, which
  // makes a row 160 x 3 = 480 bytes.
  thumb.record.thumbnail.thumb_bps = 0;
  thumb.record.thumbnail.thumb_spp = 0;
  const auto layout = uncompressedLayout(thumb.record);
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->bitsPerSample, 8);
  EXPECT_EQ(layout->samplesPerPixel, 3);
  EXPECT_EQ(layout->rowBytes, 480);
}

TEST(DocumentThumbnailTest, AThumbnailLongerThanItsStoredBytesIsRefused) {
  const struct {
    int32_t width, height;
    uint32_t bytes;
    int32_t rowBytes;
    bool usable;
  } cases[] = {
      {160, 120, 160 * 120 * 3, 0, true},
      {160, 120, 160 * 120 * 3 - 1, 0, false},  // one byte short of the last row
      {160, 120, 160 * 120 * 3, 500, false},    // row padding the data does not have
      {160, 120, 160 * 120 * 3, 100, false},    // rows shorter than their pixels
      {0x7fffffff, 0x7fffffff, 16, 0, false},   // a size no data can hold
  };
  // A row size of 0 is worked out from the width. At 500 bytes a row, 120 rows would need 60000
  // bytes, more than the 57600 stored. The last case would overflow 32-bit arithmetic, so a
  // wrapped product must not pass as a small size.
  for (const auto& c : cases) {
    ThumbRecord thumb(c.width, c.height, c.bytes);
    thumb.record.thumbnail.thumb_row_bytes = c.rowBytes;
    EXPECT_EQ(uncompressedLayout(thumb.record).has_value(), c.usable)
        << c.bytes << " " << c.rowBytes;
    EXPECT_EQ(loadTimeThumbnail(thumb.record) != nullptr, c.usable);
    EXPECT_EQ(thumb.record.thumbnail.thumb_data, nullptr);  // released either way
  }
}

TEST(DocumentThumbnailTest, LargeThumbnailsAreReduced) {
  ThumbRecord large(640, 480, 640 * 480 * 3);
  const auto reduced = loadTimeThumbnail(large.record);
  ASSERT_TRUE(reduced);
  EXPECT_EQ(reduced->width, 220u);
  // The width is brought down to 220 and the height follows: 220 x 480 / 640 = 165.
  EXPECT_EQ(reduced->height, 165u);
  // The grey bytes 0x80 in all three channels, with an opaque 0xFF on top.
  EXPECT_EQ(reduced->pixels[0], 0xFF808080u);
  ThumbRecord small(160, 120, 160 * 120 * 3);
  const auto kept = loadTimeThumbnail(small.record);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->width, 160u);
}

TEST(DocumentThumbnailTest, FittingRules) {
  // The longer side becomes 448; the other is 448 x 4000 / 6000 = 298.67, rounded to 299.
  EXPECT_EQ(fitEncoded({6000, 4000}), (QVSize{448, 299}));
  EXPECT_EQ(fitEncoded({160, 120}), (QVSize{160, 120}));
  EXPECT_EQ(fitEncoded({4000, 6000}), (QVSize{299, 448}));
  EXPECT_EQ(fitUncompressed({640, 480}), (QVSize{220, 165}));
  // A width of exactly 220 is within the limit and stays as it is.
  EXPECT_EQ(fitUncompressed({220, 100}), (QVSize{220, 100}));
}

TEST(DocumentThumbnailTest, OrientationCodes) {
  EXPECT_EQ(orientationCode(0, false, false), 1);
  EXPECT_EQ(orientationCode(90, false, true), 7);
  EXPECT_EQ(orientationCode(180, true, false), 4);
  EXPECT_EQ(orientationCode(270, true, true), 6);
  // An angle that is not a quarter turn has no code and gives 0.
  EXPECT_EQ(orientationCode(45, false, false), 0);
}

}  // namespace
