#include "rawdecoder/record/kept_file_bytes.h"

#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_file.h"

namespace {

// `size` bytes read from a file of that size.
FileBytes file_of(uint64_t size) {
  const test_support::TempFile file(std::vector<uint8_t>(size, 0x5A), ".bin");
  const int fd = open(file.path().c_str(), O_RDONLY | O_CLOEXEC);
  FileBytes bytes(fd);
  if (fd >= 0) close(fd);
  return bytes;
}

TEST(KeptFileBytes, KeepsFilesWithinTheLimitUntilTheirHoldersLetGo) {
  KeptFileBytes budget(100);
  std::shared_ptr<const FileBytes> first = budget.keep(file_of(60));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->bytes().size(), 60u);
  EXPECT_EQ(first->bytes()[59], 0x5A);
  EXPECT_EQ(budget.held(), 60u);
  EXPECT_EQ(budget.keep(file_of(41)), nullptr);  // one byte past the limit
  EXPECT_EQ(budget.held(), 60u);
  std::shared_ptr<const FileBytes> second = budget.keep(file_of(40));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(budget.held(), 100u);
  first.reset();
  EXPECT_EQ(budget.held(), 40u);
  EXPECT_NE(budget.keep(file_of(60)), nullptr);  // let go at once
  EXPECT_EQ(budget.held(), 40u);
}

TEST(KeptFileBytes, AFileLargerThanTheLimitOrThatReadNothingIsNotKept) {
  KeptFileBytes budget(100);
  EXPECT_EQ(budget.keep(file_of(101)), nullptr);
  EXPECT_EQ(budget.keep(FileBytes(-1)), nullptr);
  EXPECT_EQ(budget.held(), 0u);
}

// A holder may outlive the budget that counted it.
TEST(KeptFileBytes, AHolderOutlivesItsBudget) {
  std::shared_ptr<const FileBytes> kept;
  {
    KeptFileBytes budget(100);
    kept = budget.keep(file_of(10));
  }
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->bytes().size(), 10u);
}

}  // namespace
