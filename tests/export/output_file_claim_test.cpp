/*
 * Checks how an output name is claimed on disk before an export writes to it. Constructing a claim
 * puts a placeholder file at the first free name, and its destructor takes the placeholder away
 * again unless keep() was called. The tests look at the folder both during and after a claim's
 * life, so the inner braces matter: they decide when the destructor runs.
 */
#include "export/output_file_claim.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "tests/export/export_fixtures.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/temp_file.h"

namespace {

// The number goes before the last extension only, so "photo.tar.gz" becomes "photo.tar_3.gz". A
// leading dot starts a name, not an extension, hence ".hidden_2".
TEST(OutputFileClaim, NumberedNames) {
  EXPECT_EQ(numberedOutputPath("/a/photo.tif", 2), "/a/photo_2.tif");
  EXPECT_EQ(numberedOutputPath("/a/photo.tar.gz", 3), "/a/photo.tar_3.gz");
  EXPECT_EQ(numberedOutputPath("/a/photo", 2), "/a/photo_2");
  EXPECT_EQ(numberedOutputPath("/a/.hidden", 2), "/a/.hidden_2");
}

TEST(OutputFileClaim, TakesTheFirstFreeNameAndRemovesAnUnusedClaim) {
  test_support::ScratchDir folder;
  test_support::write_file_bytes(folder / "photo.tif", std::vector<uint8_t>{1});
  test_support::write_file_bytes(folder / "photo_2.tif", std::vector<uint8_t>{2});
  {
    OutputFileClaim claim(folder / "photo.tif");
    ASSERT_TRUE(claim.ok());
    // photo.tif and photo_2.tif exist, so 3 is the first free number, while existingPath() still
    // names the file that was asked for.
    EXPECT_EQ(claim.path(), folder / "photo_3.tif");
    EXPECT_EQ(claim.existingPath(), folder / "photo.tif");
    EXPECT_TRUE(std::filesystem::exists(folder / "photo_3.tif"));
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "photo_3.tif"));
  {
    OutputFileClaim claim(folder / "new.tif");
    EXPECT_EQ(claim.path(), folder / "new.tif");
    EXPECT_FALSE(claim.existingPath());
    claim.keep();
  }
  EXPECT_TRUE(std::filesystem::exists(folder / "new.tif"));
}

TEST(OutputFileClaim, AClaimReplacedByAnotherFileIsLeftAlone) {
  test_support::ScratchDir folder;
  {
    OutputFileClaim claim(folder / "a.tif");
    test_support::write_file_bytes(folder / "other", std::vector<uint8_t>{7});
    // The rename puts a different file under the claimed name, so a destructor that went by the
    // name alone would delete somebody else's data.
    std::filesystem::rename(folder / "other", folder / "a.tif");
  }
  EXPECT_EQ(test_support::read_file_bytes(folder / "a.tif"), std::vector<uint8_t>{7});
}

TEST(OutputFileClaim, AFolderThatCannotBeWrittenGivesNoClaim) {
  test_support::ScratchDir folder;
  OutputFileClaim claim(folder / "missing" / "a.tif");
  EXPECT_FALSE(claim.ok());
}

TEST(OutputFileClaim, ConcurrentClaimsNeverShareAName) {
  test_support::ScratchDir folder;
  test_support::write_file_bytes(folder / "photo.tif", std::vector<uint8_t>{1});
  constexpr int kThreads = 8;
  std::vector<std::unique_ptr<OutputFileClaim>> claims(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      // Each thread fills its own slot of a vector sized beforehand, so no lock is needed; the
      // joins come before the first read.
      claims[static_cast<size_t>(i)] = std::make_unique<OutputFileClaim>(folder / "photo.tif");
    });
  }
  for (std::thread& t : threads) t.join();
  std::set<std::filesystem::path> names;
  for (const auto& claim : claims) {
    ASSERT_TRUE(claim->ok());
    names.insert(claim->path());
  }
  EXPECT_EQ(names.size(), static_cast<size_t>(kThreads));
  // The claims are still alive here: eight placeholders plus the original photo.tif make nine
  // names.
  EXPECT_EQ(export_test::folder_names(folder.path()).size(), static_cast<size_t>(kThreads + 1));
}

}  // namespace
