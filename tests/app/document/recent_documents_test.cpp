/*
 * Checks the list of recently opened paths, which is kept in the user defaults, and the menu
 * titles made from it. Paths are noted through a RecentDocuments object and read back newest
 * first, from the same object or from a second set of defaults loaded from the same file. The
 * titles come from a free function that needs just the paths, so that test uses no files.
 */
#include "app/document/recent_documents.h"

#include <gtest/gtest.h>

#include "platform/foundation/user_defaults.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

class RecentDocumentsTest : public ::testing::Test {
 protected:
  fs::path preferences() const { return root_ / "Preferences.plist"; }
  test_support::ScratchDir scratch_;
  // Initialized from scratch_, so it must stay declared after it.
  const fs::path root_ = scratch_.path();
};

TEST_F(RecentDocumentsTest, NewestFirstOnceEachAndAtMostTen) {
  foundation::UserDefaults defaults(preferences());
  RecentDocuments recent(defaults);
  EXPECT_TRUE(recent.recentDocumentURLs().empty());
  // Twelve paths, p0 to p11, are noted; with a limit of ten, p0 and p1 fall off the end.
  for (int i = 0; i < 12; ++i) recent.noteNewRecentDocumentURL(root_ / ("p" + std::to_string(i)));
  // Names p5 in another spelling. It must be recognized as the same entry and move to the front,
  // giving p5, p11 down to p6, then p4 to p2: ten in all.
  recent.noteNewRecentDocumentURL(root_ / "sub" / ".." / "p5");
  std::vector<fs::path> expected{root_ / "p5"};
  for (int i = 11; i >= 2; --i)
    if (i != 5) expected.push_back(root_ / ("p" + std::to_string(i)));
  EXPECT_EQ(recent.recentDocumentURLs(), expected);
  EXPECT_EQ(expected.size(), RecentDocuments::kMaximumRecentDocumentCount);
}

TEST_F(RecentDocumentsTest, TheListOutlivesTheProcessAndPathsAreAbsolute) {
  const fs::path before = fs::current_path();
  // The relative path "folder" below must be resolved when it is noted, against this directory.
  // The old directory is restored before the list is read again, so a path stored as relative
  // would show.
  fs::current_path(root_);
  {
    foundation::UserDefaults defaults(preferences());
    RecentDocuments recent(defaults);
    recent.noteNewRecentDocumentURL("folder");
    recent.noteNewRecentDocumentURL(root_ / "image.dng");
    // An unrelated key in the same file, to show that storing the list leaves other preferences
    // alone.
    defaults.set("KeptBeside", true);
    ASSERT_TRUE(defaults.synchronize());
  }
  fs::current_path(before);
  foundation::UserDefaults reread(preferences());
  EXPECT_EQ(RecentDocuments(reread).recentDocumentURLs(),
            (std::vector<fs::path>{root_ / "image.dng", root_ / "folder"}));
  EXPECT_TRUE(reread.bool_for_key("KeptBeside"));
}

// Names alike are told apart by the folder they lie in, or by its path when that is alike too.
TEST_F(RecentDocumentsTest, MenuTitlesTellNamesAlikeApart) {
  // The first two share both the name and the parent name "one", so they need the whole folder
  // path. The third has a parent of its own, and "two" is enough. Names that occur once get no
  // addition.
  const std::vector<fs::path> paths{"/a/one/photos", "/b/one/photos", "/two/photos", "/c/x.dng",
                                    "/d/y.dng"};
  EXPECT_EQ(recentMenuTitles(paths),
            (std::vector<std::string>{"photos \u2014 /a/one", "photos \u2014 /b/one",
                                      "photos \u2014 two", "x.dng", "y.dng"}));
}

// A folder noted with or without a trailing separator is one entry, and leaves when forgotten.
TEST_F(RecentDocumentsTest, AFolderIsOneEntryAndCanBeForgotten) {
  foundation::UserDefaults defaults(preferences());
  RecentDocuments recent(defaults);
  recent.noteNewRecentDocumentURL(root_ / "photos");
  recent.noteNewRecentDocumentURL(root_ / "image.dng");
  // Joining an empty name adds the trailing separator. The entry moves back to the front, and the
  // list stays at two.
  recent.noteNewRecentDocumentURL(root_ / "photos" / "");
  EXPECT_EQ(recent.recentDocumentURLs(),
            (std::vector<fs::path>{root_ / "photos", root_ / "image.dng"}));
  recent.forgetRecentDocumentURL(root_ / "photos" / "");
  EXPECT_EQ(recent.recentDocumentURLs(), std::vector<fs::path>{root_ / "image.dng"});
}

}  // namespace
