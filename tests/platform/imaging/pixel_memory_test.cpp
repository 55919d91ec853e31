#include "platform/imaging/pixel_memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

namespace {

struct Free {
  void operator()(void* p) const noexcept { std::free(p); }
};
using Block = std::unique_ptr<void, Free>;

// The "VmFlags" line of the mapping that holds `address`, from /proc/self/smaps.
std::string mapping_flags(const void* address) {
  const auto at = reinterpret_cast<uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    uintptr_t low = 0, high = 0;
    char dash = 0;
    std::istringstream range(line);
    if (range >> std::hex >> low >> dash >> high && dash == '-' &&
        line.find(':') > line.find(' ')) {
      inside = low <= at && at < high;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return line;
    }
  }
  return {};
}

TEST(PixelMemory, BlocksAreWritableAndLargeOnesStartOnAHugePage) {
  for (const uint64_t bytes : {uint64_t{1}, uint64_t{4095}, kHugePageBytes - 1, kHugePageBytes,
                               3 * kHugePageBytes + 17}) {
    SCOPED_TRACE(bytes);
    const Block block(allocate_pixel_memory(bytes));
    ASSERT_NE(block, nullptr);
    if (bytes >= kHugePageBytes) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(block.get()) % kHugePageBytes, 0u);
    }
    // Every byte asked for is there.
    std::memset(block.get(), 0x5a, static_cast<size_t>(bytes));
    EXPECT_EQ(static_cast<const uint8_t*>(block.get())[bytes - 1], 0x5a);
  }
}

TEST(PixelMemory, NothingOrTooMuchGivesNoBlock) {
  EXPECT_EQ(allocate_pixel_memory(0), nullptr);
  EXPECT_EQ(allocate_pixel_memory(std::numeric_limits<uint64_t>::max()), nullptr);
  EXPECT_EQ(allocate_pixel_memory(std::numeric_limits<uint64_t>::max() - kHugePageBytes / 2),
            nullptr);
}

TEST(PixelMemory, LargeBlocksAreAdvisedForHugePages) {
  if (!std::filesystem::exists("/sys/kernel/mm/transparent_hugepage/enabled")) {
    GTEST_SKIP() << "this kernel has no transparent huge pages";
  }
  const Block block(allocate_pixel_memory(2 * kHugePageBytes));
  ASSERT_NE(block, nullptr);
  const std::string flags = mapping_flags(block.get());
  ASSERT_FALSE(flags.empty());
  EXPECT_NE(flags.find(" hg"), std::string::npos) << flags;
}

}  // namespace
