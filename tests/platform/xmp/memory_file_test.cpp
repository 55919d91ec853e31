/*
 * Checks that bytes held in a MemoryFile can be read through an ordinary path, repeatedly, for as
 * long as the object lives.
 */
#include "platform/xmp/memory_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace {

std::vector<uint8_t> read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(MemoryFile, ItsPathReadsTheBytesUntilItGoes) {
  // Covers no bytes at all, bytes that include a zero, and a block of 300000.
  const std::vector<std::vector<uint8_t>> cases = {
      {}, {'I', 'I', 42, 0, 255}, std::vector<uint8_t>(300000, 7)};
  for (const std::vector<uint8_t>& bytes : cases) {
    // Declared outside the inner scope so the path can still be checked after the file object is
    // destroyed.
    std::filesystem::path path;
    {
      const std::unique_ptr<MemoryFile> file = MemoryFile::create(bytes);
      ASSERT_NE(file, nullptr);
      path = file->path();
      EXPECT_EQ(read_all(path), bytes);
      // Read twice: every open starts at the first byte.
      EXPECT_EQ(read_all(path), bytes);
    }
    EXPECT_FALSE(std::filesystem::exists(path)) << bytes.size();
  }
}

}  // namespace
