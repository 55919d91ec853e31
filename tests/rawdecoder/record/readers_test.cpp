#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "platform/codec/byte_reader.h"
#include "rawdecoder/record/stream_reader.h"

namespace {

const std::vector<uint8_t> kBytes = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x01};

TEST(ByteOrder, DecodesBothOrders) {
  EXPECT_EQ(load_u16(kBytes.data(), kByteOrderIntel), 0x3412);
  EXPECT_EQ(load_u16(kBytes.data(), kByteOrderMotorola), 0x1234);
  EXPECT_EQ(load_u32(kBytes.data(), kByteOrderIntel), 0x78563412u);
  EXPECT_EQ(load_u32(kBytes.data(), kByteOrderMotorola), 0x12345678u);
  EXPECT_EQ(load_u64(kBytes.data(), kByteOrderIntel), 0xF0DEBC9A78563412ull);
  EXPECT_EQ(load_u64(kBytes.data(), kByteOrderMotorola), 0x123456789ABCDEF0ull);
}

TEST(ByteReader, ReadsPastEndAsZeroAndFlags) {
  ByteReader r(kBytes.data(), kBytes.size(), kByteOrderMotorola);
  EXPECT_EQ(r.u64(), 0x123456789ABCDEF0ull);
  EXPECT_FALSE(r.overrun());
  EXPECT_EQ(r.u16(), 0x0100);  // a value cut by the end keeps its bytes, the rest is zero
  EXPECT_TRUE(r.overrun());
  EXPECT_EQ(r.remaining(), 0u);
}

TEST(ByteReader, SubReaderAndSeekStayInside) {
  ByteReader r(kBytes.data(), kBytes.size(), kByteOrderIntel);
  r.skip(2);
  ByteReader sub = r.sub_reader(4);
  EXPECT_EQ(sub.u32(), 0xBC9A7856u);
  EXPECT_EQ(sub.u8(), 0);
  EXPECT_TRUE(sub.overrun());
  EXPECT_FALSE(r.overrun());
  EXPECT_EQ(r.position(), 6u);
  EXPECT_FALSE(r.seek(10));
  EXPECT_TRUE(r.overrun());
  ByteReader short_sub = ByteReader(kBytes.data(), 3).sub_reader(100);
  EXPECT_EQ(short_sub.size(), 3u);
}

TEST(StreamReader, ReadsThroughStdioAndZeroFillsAtEnd) {
  std::vector<uint8_t> bytes = kBytes;
  FILE* f = fmemopen(bytes.data(), bytes.size(), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(stream_size(f), 9);
  EXPECT_EQ(read_u32(f, kByteOrderMotorola), 0x12345678u);
  EXPECT_EQ(stream_remaining(f), 5);
  EXPECT_EQ(read_u32(f, kByteOrderIntel), 0xF0DEBC9Au);
  EXPECT_EQ(read_u32(f, kByteOrderIntel), 0x01u);
  EXPECT_EQ(read_u8(f), 0);
  EXPECT_FALSE(stream_seek(f, 10));
  EXPECT_FALSE(stream_seek(f, -1));
  EXPECT_TRUE(stream_seek(f, 8));
  EXPECT_EQ(read_u8(f), 0x01);
  std::fclose(f);
}

}  // namespace
