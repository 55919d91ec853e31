#include "rawdecoder/record/file_bytes.h"

#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_file.h"

namespace {

class Descriptor {
 public:
  explicit Descriptor(const char* path) : fd_(open(path, O_RDONLY | O_CLOEXEC)) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

TEST(FileBytes, ReadsTheWholeFileAndLeavesTheOffsetAlone) {
  const std::vector<uint8_t> content = {1, 2, 3, 250, 0, 7};
  const test_support::TempFile file(content, ".bin");
  const Descriptor fd(file.path().c_str());
  const FileBytes bytes(fd.get());
  EXPECT_EQ(bytes.status(), FileBytes::Status::kRead);
  EXPECT_EQ(std::vector<uint8_t>(bytes.bytes().begin(), bytes.bytes().end()), content);
  EXPECT_EQ(lseek(fd.get(), 0, SEEK_CUR), 0);
}

TEST(FileBytes, NoFileOrNotARegularOneGivesAnEmptyView) {
  for (const char* path : {"/nonexistent/file", "/"}) {
    const Descriptor fd(path);
    const FileBytes bytes(fd.get());
    EXPECT_EQ(bytes.status(), FileBytes::Status::kRead) << path;
    EXPECT_TRUE(bytes.bytes().empty()) << path;
  }
}

// A kernel attribute file claims a page but holds a few bytes: the read comes up short of
// the size at open, as when another program shortens a file while it is read.
TEST(FileBytes, AFileThatReadsShortOfItsSizeFails) {
  const Descriptor fd("/sys/kernel/profiling");
  if (fd.get() < 0) GTEST_SKIP() << "no /sys/kernel/profiling here";
  const FileBytes bytes(fd.get());
  EXPECT_EQ(bytes.status(), FileBytes::Status::kReadShort);
  EXPECT_TRUE(bytes.bytes().empty());
}

}  // namespace
