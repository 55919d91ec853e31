/*
 * Checks rectangles, pixel buffers and images with samples whose values encode their own row,
 * column and plane, so a wrong offset shows up as a wrong number. The buffer tests wrap local
 * vectors that must outlive the buffers pointing into them. The image tests share a fixture that
 * loads the same numbering into a new 4 x 5 image for each test, so one test's writes, trims or
 * type changes never reach another.
 */
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dng/dng_errors.h"
#include "platform/dng/dng_image.h"
#include "platform/dng/dng_pixel_buffer.h"
#include "platform/dng/dng_rect.h"
#include "platform/dng/dng_tag_types.h"

namespace {

// Returns the exception's text, so one comparison shows both that the action threw and which check
// refused it. An exception of another type is not caught here and fails the test.
std::string overflow_message(const auto& action) {
  try {
    action();
  } catch (const dng_exception& e) {
    EXPECT_EQ(e.ErrorCode(), dng_error_overflow);
    return e.what();
  }
  return "no exception";
}

TEST(Rect, RefusesInvertedRectanglesAndOverflowingExtents) {
  EXPECT_EQ(overflow_message([] { dng_rect(5, 0, 4, 1); }), "Overflow in dng_rect constructor");
  EXPECT_EQ(overflow_message([] { dng_rect(0, 5, 1, 4); }), "Overflow in dng_rect constructor");
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  // The edges are in order, so construction succeeds and W() itself must refuse: kMax - kMin is
  // 2^32 - 1, too large for a signed 32-bit difference.
  EXPECT_EQ(overflow_message([] { return dng_rect(0, kMin, 1, kMax).W(); }),
            "Overflow computing rectangle width");
  EXPECT_EQ(overflow_message([] { return dng_rect(kMin, 0, kMax, 1).H(); }),
            "Overflow computing rectangle height");
  dng_rect inverted;
  // Writing the fields directly skips the constructor's order check. The width must then read 0,
  // not 3 - 7 wrapped to a huge unsigned value.
  inverted.l = 7;
  inverted.r = 3;
  EXPECT_EQ(inverted.W(), 0u);
}

TEST(Rect, IntersectionIsZeroWhenApart) {
  EXPECT_EQ(dng_rect(0, 0, 10, 10) & dng_rect(5, -3, 20, 4), dng_rect(5, 0, 10, 4));
  // Bottom and right edges are exclusive, so rectangles that meet at row 10 share no row.
  EXPECT_EQ(dng_rect(0, 0, 10, 10) & dng_rect(10, 0, 20, 10), dng_rect());
}

// A 4 x 5 three-plane image whose sample (r, c, p) is 100 r + 10 c + p.
std::vector<uint16_t> numbered(uint32_t rows, uint32_t cols, uint32_t planes) {
  std::vector<uint16_t> v;
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t c = 0; c < cols; ++c) {
      // Planes vary fastest, then columns, then rows: with 5 columns of 3 planes, sample (2, 3, 0)
      // lies at index 2 x 15 + 3 x 3 = 39.
      for (uint32_t p = 0; p < planes; ++p)
        v.push_back(static_cast<uint16_t>(100 * r + 10 * c + p));
    }
  }
  return v;
}

TEST(PixelBuffer, WindowPointsAtTheClippedAreasFirstSample) {
  std::vector<uint16_t> data = numbered(4, 5, 3);
  const dng_pixel_buffer buffer(dng_rect(4u, 5u), 0, 3, ttShort, data.data());
  const dng_pixel_buffer window = buffer.Window(dng_rect(2, 3, 9, 9));
  EXPECT_EQ(window.fArea, dng_rect(2, 3, 4, 5));
  EXPECT_EQ(*static_cast<const uint16_t*>(window.fData), 230);
  // A window keeps its parent's coordinates: (3, 4, 2) is still 300 + 40 + 2, not an offset from
  // the window's corner.
  EXPECT_EQ(*window.ConstPixel_T<uint16_t>(3, 4, 2), 342);
  EXPECT_EQ(buffer.Window(dng_rect(7, 7, 9, 9)).fArea, dng_rect());
}

TEST(PixelBuffer, CopyAreaMovesChosenPlanes) {
  std::vector<uint16_t> source = numbered(4, 5, 3);
  std::vector<uint16_t> target(4 * 5, 0);
  const dng_pixel_buffer from(dng_rect(4u, 5u), 0, 3, ttShort, source.data());
  dng_pixel_buffer to(dng_rect(4u, 5u), 2, 1, ttShort, target.data());  // holds plane 2 only
  // Source plane 1 goes to plane 2, and columns 5 to 8 of the area are clipped away because both
  // buffers end at column 5.
  to.CopyArea(from, dng_rect(1, 1, 3, 9), 1, 2, 1);
  EXPECT_EQ(target[0], 0);
  EXPECT_EQ(target[1 * 5 + 1], 111);
  EXPECT_EQ(target[2 * 5 + 4], 241);
  EXPECT_EQ(target[3 * 5 + 1], 0);
  EXPECT_THROW(to.CopyArea(from, dng_rect(4u, 5u), 0, 0, 1), dng_exception);  // no plane 0 here
}

class ImageTest : public testing::Test {
 protected:
  ImageTest() : image_(dng_rect(4u, 5u), 3, ttShort, DefaultMemoryAllocator()) {
    std::vector<uint16_t> data = numbered(4, 5, 3);
    image_.Put(dng_pixel_buffer(dng_rect(4u, 5u), 0, 3, ttShort, data.data()));
  }
  uint16_t at(const dng_image& image, int32_t r, int32_t c, uint32_t p) {
    dng_const_tile_buffer tile(image, image.Bounds());
    return *tile.ConstPixel_T<uint16_t>(r, c, p);
  }
  dng_simple_image image_;
};

TEST_F(ImageTest, GetFillsOutsideTheBoundsAsAsked) {
  std::vector<uint16_t> out(3 * 3, 7);
  dng_pixel_buffer buffer(dng_rect(-1, 3, 2, 6), 1, 1, ttShort, out.data());
  image_.Get(buffer, edge_repeat);
  // Rows -1..1, columns 3..5 of plane 1: the row above and the column beyond repeat the edge.
  EXPECT_EQ(out, (std::vector<uint16_t>{31, 41, 41, 31, 41, 41, 131, 141, 141}));
  // Refilling with 7 keeps the previous call's output from satisfying the next check; with
  // edge_none the 7s also show which samples were left alone.
  std::fill(out.begin(), out.end(), 7);
  image_.Get(buffer, edge_zero);
  EXPECT_EQ(out, (std::vector<uint16_t>{0, 0, 0, 31, 41, 0, 131, 141, 0}));
  std::fill(out.begin(), out.end(), 7);
  image_.Get(buffer, edge_none);
  EXPECT_EQ(out, (std::vector<uint16_t>{7, 7, 7, 31, 41, 7, 131, 141, 7}));
}

TEST_F(ImageTest, CloneOwnsItsPixels) {
  std::unique_ptr<dng_image> clone = image_.Clone();
  EXPECT_EQ(clone->Bounds(), image_.Bounds());
  EXPECT_EQ(at(*clone, 3, 4, 2), 342);
  std::vector<uint16_t> zero(3, 0);
  // Zeroes the last pixel of the original only; a clone sharing its storage would read 0 below.
  image_.Put(dng_pixel_buffer(dng_rect(3, 4, 4, 5), 0, 3, ttShort, zero.data()));
  EXPECT_EQ(at(image_, 3, 4, 2), 0);
  EXPECT_EQ(at(*clone, 3, 4, 2), 342);
}

TEST_F(ImageTest, PixelTypeKeepsItsSize) {
  // Both types are 16 bits wide, so only the label changes, in the image and its buffer alike. The
  // refused change to ttLong must leave that label in place.
  image_.SetPixelType(ttSShort);
  EXPECT_EQ(image_.PixelType(), ttSShort);
  EXPECT_EQ(image_.Buffer().fPixelType, ttSShort);
  try {
    image_.SetPixelType(ttLong);
    FAIL() << "no exception";
  } catch (const dng_exception& e) {
    EXPECT_STREQ(e.what(), "Cannot change pixel size for existing image");
  }
  EXPECT_EQ(image_.PixelType(), ttSShort);
}

TEST_F(ImageTest, TrimKeepsPixelsWhereTheyAre) {
  image_.Trim(dng_rect(1, 1, 3, 4));
  EXPECT_EQ(image_.Bounds(), dng_rect(1, 1, 3, 4));
  EXPECT_EQ(at(image_, 2, 3, 1), 231);
  // Row 0 and column 0 were trimmed away above, so bounds can shrink but not grow back.
  EXPECT_THROW(image_.Trim(dng_rect(0, 0, 2, 2)), dng_exception);
}

}  // namespace
