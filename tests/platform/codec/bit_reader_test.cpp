/*
 * Checks bit order and the handling of the end of the data in the bit readers. The typed tests run
 * the same bytes through both readers; the later ones use BitReader alone, on data holding 0xFF
 * and with counts it refuses. Reads continue where the last one stopped, so an expected value
 * depends on the reads before it.
 */
#include "platform/codec/bit_reader.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "platform/codec/jpeg_bit_reader.h"

namespace {

// Both readers agree wherever the data hold no 0xFF.
template <class Reader>
class MsbFirstReader : public testing::Test {};
using Readers = testing::Types<BitReader, JpegBitReader>;
TYPED_TEST_SUITE(MsbFirstReader, Readers);

TYPED_TEST(MsbFirstReader, ReadsMostSignificantBitFirstAcrossFills) {
  const std::vector<uint8_t> bytes = {0xA5, 0x0F, 0x12, 0x34, 0x56, 0x78,
                                      0x9A, 0xBC, 0xDE, 0xF0, 0x11};
  TypeParam r(bytes);
  EXPECT_EQ(r.read(4), 0xAu);
  EXPECT_EQ(r.peek(8), 0x50u);
  EXPECT_EQ(r.read(12), 0x50Fu);
  EXPECT_EQ(r.read(32), 0x12345678u);
  EXPECT_EQ(r.read(16), 0x9ABCu);
  EXPECT_EQ(r.read(16), 0xDEF0u);
  EXPECT_EQ(r.read(8), 0x11u);
}

// Taking a bit beyond the data is remembered; looking at it is not taking it.
TYPED_TEST(MsbFirstReader, NoticesBitsTakenPastTheEnd) {
  const std::vector<uint8_t> bytes = {0x12, 0x34, 0x56};
  TypeParam r(bytes);
  EXPECT_EQ(r.read(20), 0x12345u);
  EXPECT_EQ(r.peek(8), 0x60u);
  EXPECT_FALSE(r.past_end());
  EXPECT_EQ(r.read(4), 0x6u);
  EXPECT_FALSE(r.past_end());
  EXPECT_EQ(r.read(1), 0u);
  EXPECT_TRUE(r.past_end());
}

TEST(BitReader, BytesPastTheEndReadAsZero) {
  const std::vector<uint8_t> bytes = {0xFF, 0xEE};
  BitReader r(bytes);
  EXPECT_EQ(r.read(12), 0xFFEu);
  // Only 0xE is left of the data; four zero bits complete the byte.
  EXPECT_EQ(r.read(8), 0xE0u);
  for (int i = 0; i < 40; ++i) ASSERT_EQ(r.read(32), 0u);
  BitReader empty(std::span<const uint8_t>{});
  EXPECT_EQ(empty.read(32), 0u);
}

TEST(BitReader, CountsOutsideOneTo32GiveZeroAndConsumeNothing) {
  const std::vector<uint8_t> bytes = {0x81, 0x00, 0x00, 0x00, 0x01};
  BitReader r(bytes);
  for (int n : {0, -1, 33}) {
    EXPECT_EQ(r.peek(n), 0u) << n;
    EXPECT_EQ(r.read(n), 0u) << n;
  }
  EXPECT_EQ(r.read(1), 1u);
  // 0x81 has lost its top bit: its other seven bits 0000001, three zero bytes and the first bit of
  // 0x01 make 0x02000000, which leaves seven bits for the next read.
  EXPECT_EQ(r.read(32), 0x02000000u);
  EXPECT_EQ(r.read(7), 0x01u);
}

}  // namespace
