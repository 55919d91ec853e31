/*
 * Checks reads from a memory stream and a buffered file stream against bytes known in advance.
 * Each read moves the position on, except GetAt, which takes its own offset. Reads past the end
 * must throw.
 */
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dng/dng_errors.h"
#include "platform/dng/dng_stream.h"
#include "tests/support/memory_file.h"

namespace {

// The first pair is 0x3412 in little-endian order, and bytes 4 to 7 are 1.0f in big-endian order.
// The ninth byte leaves a two-byte read half satisfied.
const std::vector<uint8_t> kBytes = {0x12, 0x34, 0x56, 0x78, 0x3F, 0x80, 0x00, 0x00, 0x9A};

TEST(Stream, ReadsInEitherByteOrderAndStopsAtTheEnd) {
  dng_stream stream(kBytes.data(), kBytes.size());
  EXPECT_EQ(stream.Get_uint16(), 0x3412);
  stream.SetBigEndian();
  EXPECT_EQ(stream.Get_uint16(), 0x5678);
  EXPECT_EQ(stream.Get_real32(), 1.0f);
  EXPECT_EQ(stream.Position(), 8u);
  try {
    stream.Get_uint16();
    FAIL() << "read past the end";
  } catch (const dng_exception& e) {
    EXPECT_EQ(e.ErrorCode(), dng_error_end_of_file);
  }
  // Seeking past the end is accepted; the read that follows is what throws.
  stream.SetReadPosition(100);
  EXPECT_THROW(stream.Get_uint8(), dng_exception);
}

// An empty read needs no buffer: an opcode without parameters reads none into an empty vector.
TEST(Stream, EmptyReadsNeedNoBuffer) {
  dng_stream stream(kBytes.data(), kBytes.size());
  stream.SetReadPosition(3);
  stream.Get(nullptr, 0);
  stream.GetAt(kBytes.size(), nullptr, 0);
  EXPECT_EQ(stream.Position(), 3u);
  EXPECT_EQ(stream.Get_uint8(), 0x78);
}

TEST(FileStream, NullFileIsAnOpenError) {
  try {
    dng_file_stream stream(nullptr);
    FAIL() << "no exception";
  } catch (const dng_exception& e) {
    EXPECT_EQ(e.ErrorCode(), dng_error_open_file);
    EXPECT_STREQ(e.what(), "Unable to open FILE *");
  }
}

TEST(FileStream, BufferedReadsMatchTheFileAcrossRefills) {
  std::vector<uint8_t> bytes(1000);
  // The pattern repeats only every 256 bytes, so data from a wrong 16-byte buffer would not match.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  test_support::MemoryFile file(bytes);
  dng_file_stream stream(file.get(), 16);
  EXPECT_EQ(stream.Length(), 1000u);
  stream.SetReadPosition(10);
  std::vector<uint8_t> got(100);
  for (uint8_t& b : got) b = stream.Get_uint8();
  EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + 10));
  std::vector<uint8_t> block(300);
  stream.GetAt(600, block.data(), block.size());
  EXPECT_TRUE(std::equal(block.begin(), block.end(), bytes.begin() + 600));
  EXPECT_EQ(stream.Position(), 110u);  // GetAt leaves the position alone
  // 900 + 300 passes the 1000-byte end.
  EXPECT_THROW(stream.GetAt(900, block.data(), block.size()), dng_exception);
}

}  // namespace
