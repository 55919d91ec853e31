/*
 * Checks whole-file reading and atomic writing on real files in a scratch directory. Writes are
 * judged by three things: the returned flag, the contents read back, and the number of entries in
 * the folder, which would show a leftover temporary file. Reads are checked at the edges of the
 * size limit.
 */
#include "platform/foundation/whole_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/scratch_dir.h"

namespace foundation {
namespace {

// The 1 MiB limit is well above the 64 KiB used here. A failed read becomes a marker text, so it
// shows up as a mismatch instead of dereferencing an empty optional.
std::string contents(const std::filesystem::path& path) {
  const auto bytes = read_whole_file(path, 1 << 20);
  return bytes ? std::string(bytes->begin(), bytes->end()) : "<unreadable>";
}

size_t entries(const std::filesystem::path& folder) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++n;
  return n;
}

TEST(WholeFile, WritesNewAndReplacesOldKeepingPermissions) {
  test_support::ScratchDir dir;
  const auto path = dir / "settings.kwsf";
  ASSERT_TRUE(write_file_atomically(path, "first"));
  EXPECT_EQ(contents(path), "first");
  // Sets a distinct mode first, so that the replacement has to carry it over from the old file.
  std::filesystem::permissions(path, std::filesystem::perms(0640));
  ASSERT_TRUE(write_file_atomically(path, "second, longer"));
  EXPECT_EQ(contents(path), "second, longer");
  EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0640));
  EXPECT_EQ(entries(dir.path()), 1u);  // no temporary file left behind
}

// A write that fails half-way (here: the file-size limit) must leave the old file whole.
TEST(WholeFile, FailedWriteLeavesTheOldFileIntact) {
  test_support::ScratchDir dir;
  const auto path = dir / "defaults.plist";
  ASSERT_TRUE(write_file_atomically(path, "old contents"));

  const std::string big(64 * 1024, 'x');
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process; once ignored, writing past the limit returns an error
  // instead.
  auto* previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit drops, which lets the test raise it again without privileges. At 4096
  // bytes, the 65536-byte write cannot finish.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool written = write_file_atomically(path, big);
  // The limit covers the whole process, so it is restored before any expectation can report and
  // write output.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous_handler);

  EXPECT_FALSE(written);
  EXPECT_EQ(contents(path), "old contents");
  EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(WholeFile, RefusesMissingFoldersAndBadTargets) {
  test_support::ScratchDir dir;
  EXPECT_FALSE(write_file_atomically(dir / "no" / "such" / "file", "x"));
  std::filesystem::create_directory(dir / "folder");
  EXPECT_FALSE(write_file_atomically(dir / "folder", "x"));  // rename cannot replace a folder
  EXPECT_TRUE(std::filesystem::is_directory(dir / "folder"));
  EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(WholeFile, ReadsOnlyRegularFilesWithinTheLimit) {
  test_support::ScratchDir dir;
  ASSERT_TRUE(write_file_atomically(dir / "ten", "0123456789"));
  EXPECT_EQ(read_whole_file(dir / "ten", 10)->size(), 10u);
  // The limit is inclusive: ten bytes pass with a limit of 10 and are refused with 9.
  EXPECT_FALSE(read_whole_file(dir / "ten", 9));
  EXPECT_FALSE(read_whole_file(dir / "missing", 100));
  EXPECT_FALSE(read_whole_file(dir.path(), 100));
  ASSERT_TRUE(write_file_atomically(dir / "empty", ""));
  // An empty file is a successful read of zero bytes, distinct from a failed one, even when the
  // limit is 0.
  EXPECT_TRUE(read_whole_file(dir / "empty", 0)->empty());
}

}  // namespace
}  // namespace foundation
