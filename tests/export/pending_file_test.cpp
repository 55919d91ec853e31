/*
 * Checks that a file under construction appears at its target only when commit() succeeds. Callers
 * construct it with the target, test ok(), write through stream() and commit; until then the
 * target keeps its old content. After a failure the folder must hold no leftovers, which the tests
 * check by counting its entries, and error() tells what the file system reported.
 */
#include "export/pending_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/export/export_fixtures.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t entries(const fs::path& folder) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(folder), {}));
}

// The chain stops at the first step that fails, so nothing is committed after a bad open or a
// short write.
bool commit_text(const fs::path& target, const std::string& text) {
  PendingFile file(target);
  return file.ok() && writeBytes(file.stream(), text.data(), text.size()) && file.commit();
}

// What may already be at the target: nothing, an empty file as a name claim leaves behind, or an
// earlier export.
enum class Before { kNothing, kEmptyClaim, kOldFile };

TEST(PendingFile, TakesTheTargetsPlaceAndLeavesNothingElse) {
  for (const Before before : {Before::kNothing, Before::kEmptyClaim, Before::kOldFile}) {
    const test_support::ScratchDir folder;
    const fs::path target = folder / "out.tif";
    if (before == Before::kEmptyClaim) std::ofstream(target).close();
    if (before == Before::kOldFile) std::ofstream(target) << "old pixels";
    ASSERT_TRUE(commit_text(target, "new pixels")) << static_cast<int>(before);
    EXPECT_EQ(contents(target), "new pixels") << static_cast<int>(before);
    EXPECT_EQ(entries(folder.path()), 1u) << static_cast<int>(before);
  }
}

TEST(PendingFile, NeverTakesThePlaceOfAFolder) {
  const test_support::ScratchDir folder;
  const fs::path target = folder / "out.tif";
  fs::create_directory(target);
  std::ofstream(target / "inside") << "kept";
  EXPECT_FALSE(commit_text(target, "new pixels"));
  EXPECT_EQ(contents(target / "inside"), "kept");
  EXPECT_EQ(entries(folder.path()), 1u);
}

TEST(PendingFile, AFailedFileLeavesTheTargetAsItWas) {
  const test_support::ScratchDir folder;
  const fs::path target = folder / "out.tif";
  std::ofstream(target) << "old pixels";
  {
    PendingFile file(target);
    ASSERT_TRUE(file.ok());
    ASSERT_TRUE(writeBytes(file.stream(), "new", 3));
    // fail() marks the content as unusable although the write itself went well, and a later
    // commit() must then refuse.
    file.fail();
    EXPECT_FALSE(file.commit());
  }
  EXPECT_EQ(contents(target), "old pixels");
  EXPECT_EQ(entries(folder.path()), 1u);
}

// A failed export says whether the disk was the cause, so the file keeps the first error the
// file system gave it, from its creation through its writes to its rename.
TEST(PendingFile, KeepsTheFirstErrorOfTheFileSystem) {
  const test_support::ScratchDir folder;
  {
    PendingFile file(folder / "missing" / "out.tif");
    EXPECT_FALSE(file.ok());
    EXPECT_EQ(file.error(), ENOENT);
  }
  {
    PendingFile file(folder / "out.tif");
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(file.error(), 0);
    const std::string block(256 * 1024, 'x');
    {
      // The limit is a quarter of the block. It is lifted before error() is read, so the EFBIG
      // must have been stored when it happened.
      export_test::FileSizeLimit limit(64 * 1024);
      // Buffered: the failing write may come only with the flush.
      writeBytes(file.stream(), block.data(), block.size());
      EXPECT_FALSE(file.commit());
    }
    EXPECT_EQ(file.error(), EFBIG);
  }
  {
    const fs::path target = folder / "taken";
    fs::create_directory(target);
    std::ofstream(target / "inside") << "kept";
    PendingFile file(target);
    ASSERT_TRUE(writeBytes(file.stream(), "new", 3));
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(file.error(), EISDIR);  // the rename over a folder
  }
  // Only the folder "taken" is left; neither out.tif nor a temporary file remains from the failed
  // attempts.
  EXPECT_EQ(entries(folder.path()), 1u);
}

}  // namespace
