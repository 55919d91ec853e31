/*
 * Checks that a ScratchFile puts bytes in a named file inside its own folder, reads back what is
 * there now, and removes the folder when destroyed.
 */
#include "platform/xmp/scratch_file.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

TEST(ScratchFile, HoldsTheBytesInAPrivateFolderRemovedAfterwards) {
  const std::vector<uint8_t> bytes = {1, 2, 3, 0, 255};
  std::filesystem::path folder;
  {
    std::unique_ptr<ScratchFile> scratch = ScratchFile::create(bytes, "image.tif");
    ASSERT_NE(scratch, nullptr);
    folder = scratch->path().parent_path();
    EXPECT_EQ(scratch->path().filename(), "image.tif");
    // The mask drops bits beyond the ordinary permissions, leaving 0700 to compare.
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    EXPECT_EQ(scratch->read(), bytes);
    // A handler rewriting the file leaves a temporary beside it; both go with the folder.
    std::ofstream(folder / "image.tif._tmp") << "x";
    // The unnamed stream closes at the end of the statement, so the new bytes are on disk before
    // read runs.
    std::ofstream(scratch->path(), std::ios::binary | std::ios::trunc) << "new";
    EXPECT_EQ(scratch->read(), (std::vector<uint8_t>{'n', 'e', 'w'}));
  }
  EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST(ScratchFile, RefusesNamesOutsideItsFolder) {
  EXPECT_EQ(ScratchFile::create({}, "../escape"), nullptr);
  EXPECT_EQ(ScratchFile::create({}, ""), nullptr);
}

}  // namespace
