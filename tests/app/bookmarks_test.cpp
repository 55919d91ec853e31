/*
 * Stores property-list trees under "bookmarksDictionary" in a defaults file inside a scratch
 * folder and compares what loadBookmarksTree builds from them with trees put together by hand. A
 * stored dictionary stands for a group, and a stored array for a bookmark, or for a group when it
 * has no usable path. The fixture is built anew for each test, so nothing stored by one is read by
 * the next.
 */
#include "app/bookmarks.h"

#include <gtest/gtest.h>

#include "tests/support/scratch_dir.h"

namespace {

using foundation::PlistArray;
using foundation::PlistDictionary;

QVBookmarkTreeNode group(std::string name, std::vector<QVBookmarkTreeNode> children = {}) {
  return {{std::move(name), std::nullopt, false}, std::move(children)};
}
QVBookmarkTreeNode bookmark(std::string name, std::string path) {
  return {{std::move(name), std::move(path), true}, {}};
}

class BookmarksTest : public ::testing::Test {
 protected:
  test_support::ScratchDir scratch_;
  // Must stay below scratch_, whose path its initializer uses; members are built in declaration
  // order.
  foundation::UserDefaults defaults_{scratch_ / "defaults.plist"};
};

TEST_F(BookmarksTest, TheStoredTreeReadsBack) {
  const PlistDictionary stored{
      {"Group", "BM_ROOT"},
      {"Entries",
       PlistArray{PlistDictionary{{"Group", "Travel"},
                                  {"Entries", PlistArray{PlistArray{"Shoots", "/Volumes/Photos"}}}},
                  PlistArray{"Later"}}}};
  defaults_.set("bookmarksDictionary", stored);
  const QVBookmarkTreeNode expected =
      group("BM_ROOT", {group("Travel", {bookmark("Shoots", "/Volumes/Photos")}), group("Later")});
  EXPECT_EQ(loadBookmarksTree(defaults_), expected);
}

TEST_F(BookmarksTest, HandEditedEntriesDoNotStopTheTree) {
  PlistDictionary deep{{"Group", "deepest"}};
  // Wraps the innermost group kMaxBookmarkDepth + 5 times, so the chain is too deep whatever the
  // limit is.
  for (int level = 0; level < kMaxBookmarkDepth + 5; ++level)
    deep = {{"Group", "g"}, {"Entries", PlistArray{deep}}};
  const PlistDictionary stored{
      {"Group", "BM_ROOT"},
      {"Entries", PlistArray{int64_t{7}, "text", PlistArray{}, PlistArray{"Odd", int64_t{3}},
                             PlistArray{"Photos", "/p", "extra"}, deep}}};
  defaults_.set("bookmarksDictionary", stored);
  const QVBookmarkTreeNode tree = loadBookmarksTree(defaults_);
  // Six entries give four nodes: the bare integer and the bare string are dropped, the others keep
  // their order.
  ASSERT_EQ(tree.children.size(), 4u);
  EXPECT_EQ(tree.children[0], group(""));     // an empty array: a group without a name
  EXPECT_EQ(tree.children[1], group("Odd"));  // no path: a group
  EXPECT_EQ(tree.children[2], bookmark("Photos", "/p"));
  int depth = 0;
  for (const QVBookmarkTreeNode* node = &tree.children[3]; !node->children.empty();
       node = &node->children.front())
    ++depth;
  // The loop counts links, not nodes, so kMaxBookmarkDepth - 1 links mean kMaxBookmarkDepth nested
  // groups below the root.
  EXPECT_EQ(depth, kMaxBookmarkDepth - 1);
}

TEST_F(BookmarksTest, NoStoredDictionaryGivesAnEmptyRoot) {
  EXPECT_EQ(loadBookmarksTree(defaults_), group("BM_ROOT"));
  defaults_.set("bookmarksDictionary", PlistArray{"not", "a dictionary"});
  EXPECT_EQ(loadBookmarksTree(defaults_), group("BM_ROOT"));
}

}  // namespace
