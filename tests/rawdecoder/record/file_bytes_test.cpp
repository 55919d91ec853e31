#include "rawdecoder/record/file_bytes.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dispatch/cpu_count.h"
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

// A file of several megabytes is read in bands side by side; every byte lands in its place on
// one processor and on eight.
TEST(FileBytes, ALargeFileReadsAlikeOnOneAndEightProcessors) {
  std::vector<uint8_t> content(size_t{5} << 20 | 12345);
  for (size_t i = 0; i < content.size(); ++i) content[i] = uint8_t((i * 2654435761u) >> 13);
  const test_support::TempFile file(content, ".bin");
  const Descriptor fd(file.path().c_str());
  for (const int64_t cpus : {1, 8}) {
    const dispatch::ScopedCpuCount processors(cpus);
    const FileBytes bytes(fd.get());
    EXPECT_EQ(bytes.status(), FileBytes::Status::kRead) << cpus;
    EXPECT_TRUE(
        std::equal(content.begin(), content.end(), bytes.bytes().begin(), bytes.bytes().end()))
        << cpus;
  }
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
