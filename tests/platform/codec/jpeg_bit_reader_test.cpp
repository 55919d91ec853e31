#include "platform/codec/jpeg_bit_reader.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(JpegBitReader, DropsTheZeroAfterFF) {
  const std::vector<uint8_t> bytes = {0xFF, 0x00, 0x12, 0xFF, 0x00, 0x34};
  JpegBitReader r(bytes);
  EXPECT_EQ(r.read(16), 0xFF12u);
  EXPECT_EQ(r.read(16), 0xFF34u);
  EXPECT_FALSE(r.past_end());
}

// A marker ends the data: its bits and all after it read as zero, and taking them is noticed.
TEST(JpegBitReader, StopsAtAMarker) {
  const std::vector<uint8_t> bytes = {0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD9, 0x56};
  JpegBitReader r(bytes);
  EXPECT_EQ(r.read(24), 0x12FF34u);
  EXPECT_FALSE(r.past_end());
  EXPECT_EQ(r.peek(8), 0u);
  EXPECT_FALSE(r.past_end());  // looking is not taking
  EXPECT_EQ(r.read(1), 0u);
  EXPECT_TRUE(r.past_end());
  EXPECT_EQ(r.read(16), 0u);
}

// Filling reads ahead of the data; only bits really taken from past the end count.
TEST(JpegBitReader, TellsWhenBitsCameFromPastTheEnd) {
  const std::vector<uint8_t> bytes = {0x12, 0x34, 0xFF, 0x00, 0x56};
  JpegBitReader r(bytes);
  EXPECT_EQ(r.read(32), 0x1234FF56u);
  EXPECT_FALSE(r.past_end());
  EXPECT_EQ(r.read(1), 0u);
  EXPECT_TRUE(r.past_end());
  for (int i = 0; i < 100; ++i) ASSERT_EQ(r.read(32), 0u);
  EXPECT_TRUE(r.past_end());
}

TEST(JpegBitReader, AnFFEndingTheDataIsData) {
  const std::vector<uint8_t> bytes = {0x12, 0xFF};
  JpegBitReader r(bytes);
  EXPECT_EQ(r.read(16), 0x12FFu);
  EXPECT_FALSE(r.past_end());
}

TEST(JpegBitReader, CountsOutsideOneToThirtyTwoConsumeNothing) {
  const std::vector<uint8_t> bytes = {0x80, 0x00};
  JpegBitReader r(bytes);
  EXPECT_EQ(r.read(0), 0u);
  EXPECT_EQ(r.read(200), 0u);
  EXPECT_EQ(r.read(1), 1u);
}

struct RestartCase {
  std::string name;
  uint64_t marker_at;  // position of the 0xFF of the marker
  int bits_before;     // bits of the interval read before the restart
};

class JpegBitReaderRestart : public testing::TestWithParam<RestartCase> {};

// The interval's last partial byte is dropped, the bytes read ahead of the marker are given
// back, and reading resumes after the marker, with the past-end mark cleared.
TEST_P(JpegBitReaderRestart, ResumesJustAfterTheNextMarker) {
  const RestartCase& c = GetParam();
  std::vector<uint8_t> bytes(c.marker_at + 12, 0x5A);
  bytes[c.marker_at - 2] = 0xFF;  // a stuffed data 0xFF just before the marker
  bytes[c.marker_at - 1] = 0x00;
  bytes[c.marker_at] = 0xFF;
  bytes[c.marker_at + 1] = 0xD3;
  bytes[c.marker_at + 2] = 0xC4;
  bytes[c.marker_at + 3] = 0x21;
  JpegBitReader r(bytes);
  for (int i = 0; i < c.bits_before; ++i) r.read(1);
  ASSERT_TRUE(r.restart());
  EXPECT_FALSE(r.past_end());
  EXPECT_EQ(r.read(16), 0xC421u);
}

INSTANTIATE_TEST_SUITE_P(Cases, JpegBitReaderRestart,
                         testing::Values(RestartCase{"near_start", 6, 5},
                                         RestartCase{"after_refill", 20, 100},
                                         RestartCase{"interval_read_to_its_end", 12, 8 * 10},
                                         RestartCase{"bits_taken_past_the_marker", 8, 8 * 7 + 20},
                                         RestartCase{"long_interval", 200000, 8 * 199990 + 3}),
                         [](const testing::TestParamInfo<RestartCase>& param_info) {
                           return param_info.param.name;
                         });

TEST(JpegBitReader, ARestartMarkerInsideTheGivenBackBytesIsFound) {
  // 0x12 is taken; 0x34, the marker and what follows were only read ahead.
  const std::vector<uint8_t> bytes = {0x12, 0x34, 0xFF, 0xD0, 0x77, 0x88};
  JpegBitReader r(bytes);
  EXPECT_EQ(r.read(8), 0x12u);
  ASSERT_TRUE(r.restart());
  EXPECT_EQ(r.read(16), 0x7788u);
}

TEST(JpegBitReader, RestartSearchEndsAtTheEndOfTheData) {
  const std::vector<uint8_t> bytes(3000, 0xFF);
  JpegBitReader r(bytes);
  r.read(3);
  EXPECT_FALSE(r.restart());
  EXPECT_EQ(r.read(8), 0u);
  EXPECT_TRUE(r.past_end());
}

}  // namespace
