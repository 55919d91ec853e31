/*
 * Checks how the bookmark tree is stored in user defaults and how it is edited in memory. The
 * fixture tests write or read the key bookmarksDictionary in a scratch file and compare the result
 * with trees built by group() and bookmark(). The editor tests change a fresh copy of a small tree
 * and compare it through names(), which flattens a tree to one string. A path is a list of child
 * indexes from the root, so {0, 0} is the first child of the root's first child, and {} is the
 * root itself.
 */
#include "app/fileops/bookmarks.h"
#include "app/fileops/bookmarks_editor.h"

#include <gtest/gtest.h>

#include "tests/support/scratch_dir.h"

namespace {

using foundation::PlistArray;
using foundation::PlistDictionary;
using foundation::PlistValue;

// A group has no path and a false flag; bookmark() sets both, and its nodes have no children.
QVBookmarkTreeNode group(std::string name, std::vector<QVBookmarkTreeNode> children = {}) {
  return {{std::move(name), std::nullopt, false}, std::move(children)};
}
QVBookmarkTreeNode bookmark(std::string name, std::string path) {
  return {{std::move(name), std::move(path), true}, {}};
}

class BookmarksTest : public ::testing::Test {
 protected:
  // The folder is declared before the defaults because members are built in this order and the
  // defaults take their file path from it.
  test_support::ScratchDir scratch_;
  foundation::UserDefaults defaults_{scratch_ / "defaults.plist"};
};

// A bookmark inside a group and an empty group, stored and as a tree. The bookmark's pair is
// wrapped as a value: a list holding only another list may be read as a copy of it.
const PlistDictionary kTravelStored{
    {"Group", "BM_ROOT"},
    {"Entries",
     PlistArray{PlistDictionary{
                    {"Group", "Travel"},
                    {"Entries", PlistArray{PlistValue{PlistArray{"Shoots", "/Volumes/Photos"}}}}},
                PlistArray{"Later"}}}};
// The same tree as kTravelStored. A group with children is stored as a dictionary, an empty group
// as an array of its name, and a bookmark as a name and path pair.
const QVBookmarkTreeNode kTravelTree =
    group("BM_ROOT", {group("Travel", {bookmark("Shoots", "/Volumes/Photos")}), group("Later")});

TEST_F(BookmarksTest, TheStoredTreeReadsBack) {
  defaults_.set("bookmarksDictionary", kTravelStored);
  EXPECT_EQ(loadBookmarksTree(defaults_), kTravelTree);
}

TEST_F(BookmarksTest, SavingWritesTheStoredFormAndAnEmptyRootRemovesIt) {
  saveBookmarksTree(defaults_, kTravelTree);
  EXPECT_EQ(defaults_.dictionary_for_key("bookmarksDictionary"), kTravelStored);
  // Written to disk: a second reader of the file sees it.
  EXPECT_EQ(loadBookmarksTree(foundation::UserDefaults(scratch_ / "defaults.plist")), kTravelTree);
  QVBookmarkTreeNode root = kTravelTree;
  // Both top-level groups go, and Shoots with its group, so the root is left without children and
  // saving drops the key.
  bookmarks_editor::removeNodes(root, {{1}, {0}});
  saveBookmarksTree(defaults_, root);
  EXPECT_FALSE(defaults_.object("bookmarksDictionary"));
}

TEST_F(BookmarksTest, HandEditedEntriesDoNotStopTheTree) {
  // Wraps the innermost group in five more levels than the limit, so the reader has to cut the
  // chain.
  PlistDictionary deep{{"Group", "deepest"}};
  for (int level = 0; level < kMaxBookmarkDepth + 5; ++level)
    deep = {{"Group", "g"}, {"Entries", PlistArray{deep}}};
  const PlistDictionary stored{
      {"Group", "BM_ROOT"},
      {"Entries", PlistArray{int64_t{7}, "text", PlistArray{}, PlistArray{"Odd", int64_t{3}},
                             PlistArray{"Photos", "/p", "extra"}, deep}}};
  defaults_.set("bookmarksDictionary", stored);
  const QVBookmarkTreeNode tree = loadBookmarksTree(defaults_);
  // Six entries are stored; the number and the bare text give no node, which leaves four.
  ASSERT_EQ(tree.children.size(), 4u);
  EXPECT_EQ(tree.children[0], group(""));     // an empty array: a group without a name
  EXPECT_EQ(tree.children[1], group("Odd"));  // no path: a group
  EXPECT_EQ(tree.children[2], bookmark("Photos", "/p"));
  int depth = 0;
  // Counts the steps from the outermost g down to the last node kept. That g is already one level
  // below the root, so the deepest node lies at level kMaxBookmarkDepth.
  for (const QVBookmarkTreeNode* node = &tree.children[3]; !node->children.empty();
       node = &node->children.front())
    ++depth;
  EXPECT_EQ(depth, kMaxBookmarkDepth - 1);
}

TEST_F(BookmarksTest, NoStoredDictionaryGivesAnEmptyRoot) {
  EXPECT_EQ(loadBookmarksTree(defaults_), group("BM_ROOT"));
  defaults_.set("bookmarksDictionary", PlistArray{"not", "a dictionary"});
  EXPECT_EQ(loadBookmarksTree(defaults_), group("BM_ROOT"));
}

using namespace bookmarks_editor;

QVBookmarkTreeNode letters() {
  return group("BM_ROOT", {bookmark("A", "/a"), bookmark("B", "/b"), bookmark("C", "/c"),
                           bookmark("D", "/d")});
}

// The root's own name is left out, and a group without children looks like a bookmark: kTravelTree
// gives Travel(Shoots)Later.
std::string names(const QVBookmarkTreeNode& node) {
  std::string text;
  for (const QVBookmarkTreeNode& child : node.children) {
    text += child.data.name;
    if (!child.children.empty()) text += "(" + names(child) + ")";
  }
  return text;
}

TEST(BookmarksEditorTest, NewNodesGoIntoGroupsOrAfterTheirAnchor) {
  struct Case {
    const char* name;
    std::optional<BookmarkPath> anchor;
    BookmarkPath added;
    const char* result;
  };
  // A group takes the new node as its first child, and a bookmark gets it as its next sibling:
  // with Shoots at {0, 0} the node lands at {0, 1}. Without a usable anchor it goes to the top of
  // the root.
  const Case cases[] = {
      {"nothing selected", std::nullopt, {0}, "NTravel(Shoots)Later"},
      {"a group", BookmarkPath{0}, {0, 0}, "Travel(NShoots)Later"},
      {"a bookmark", BookmarkPath{0, 0}, {0, 1}, "Travel(ShootsN)Later"},
      {"an empty group", BookmarkPath{1}, {1, 0}, "Travel(Shoots)Later(N)"},
      {"a path that is gone", BookmarkPath{5}, {0}, "NTravel(Shoots)Later"},
  };
  for (const Case& c : cases) {
    QVBookmarkTreeNode root = kTravelTree;
    EXPECT_EQ(addNode(root, c.anchor, newBookmark("N", "/n")), c.added) << c.name;
    EXPECT_EQ(names(root), c.result) << c.name;
  }
  QVBookmarkTreeNode root = kTravelTree;
  addNode(root, BookmarkPath{1}, newGroup());
  EXPECT_EQ(root.children[1].children[0], group("New Group"));
}

TEST(BookmarksEditorTest, RemovingTakesNestedSelectionsOnce) {
  QVBookmarkTreeNode root = kTravelTree;
  root.children.push_back(bookmark("Z", "/z"));
  // The list holds a child of a listed group, a repeated path and a path that does not exist. Once
  // Travel is gone Later moves up to {0}, so acting on the second {0} would remove it too.
  removeNodes(root, {{0, 0}, {2}, {0}, {0}, {7}});
  EXPECT_EQ(names(root), "Later");
}

TEST(BookmarksEditorTest, ANameMustHoldMoreThanBlanks) {
  QVBookmarkTreeNode root = kTravelTree;
  for (const char* blank : {"", "   ", " \t\n\r "}) EXPECT_FALSE(renameNode(root, {0}, blank));
  EXPECT_EQ(root, kTravelTree);
  // The leading blank is kept: names are tested for blanks but not trimmed.
  EXPECT_TRUE(renameNode(root, {0, 0}, " Shoots 2"));
  EXPECT_EQ(root.children[0].children[0].data.name, " Shoots 2");
}

TEST(BookmarksEditorTest, MovesKeepTheOrderOfTheDrop) {
  struct Case {
    const char* name;
    std::vector<BookmarkPath> dragged;
    size_t index;
    const char* result;
    std::vector<BookmarkPath> moved;
  };
  // The index counts places before anything is lifted out. A dropped at 3 goes between C and D and
  // ends at {2}, since its own place has closed up. C and A are dragged in that order but land in
  // tree order, A first.
  const Case cases[] = {
      {"A before D", {{0}}, 3, "BCAD", {{2}}},
      {"D to the top", {{3}}, 0, "DABC", {{0}}},
      {"A and C to the end", {{2}, {0}}, 4, "BDAC", {{2}, {3}}},
      {"B onto its own place", {{1}}, 1, "ABCD", {{1}}},
  };
  for (const Case& c : cases) {
    QVBookmarkTreeNode root = letters();
    ASSERT_TRUE(canDrop(c.dragged, {}, int64_t(c.index))) << c.name;
    EXPECT_EQ(moveNodes(root, c.dragged, {}, c.index), c.moved) << c.name;
    EXPECT_EQ(names(root), c.result) << c.name;
  }
}

TEST(BookmarksEditorTest, AGroupFollowsWhenNodesBeforeItMoveIntoIt) {
  QVBookmarkTreeNode root = letters();
  root.children.push_back(group("G", {bookmark("X", "/x")}));
  // A and B into G after X, with X dragged along: X's place counts before the drop.
  const auto moved = moveNodes(root, {{0}, {1}, {4, 0}}, {4}, 1);
  // With A and B gone from before it, G moves from {4} to {2}, and the returned paths follow it.
  // Lifting out X turns index 1 into 0, so A, B and X take places 0 to 2.
  EXPECT_EQ(names(root), "CDG(ABX)");
  EXPECT_EQ(moved, (std::vector<BookmarkPath>{{2, 0}, {2, 1}, {2, 2}}));
}

TEST(BookmarksEditorTest, DropsOntoRowsOrIntoADraggedGroupAreRefused) {
  // A target is refused when it is a dragged node or lies below one, as {0, 3} does. The parent
  // {2} of a dragged node is allowed, and index -1 stands for a drop onto a row instead of between
  // rows.
  const std::vector<BookmarkPath> dragged = {{0}, {2, 1}};
  EXPECT_FALSE(canDrop(dragged, {}, -1));
  EXPECT_FALSE(canDrop(dragged, {0}, 0));
  EXPECT_FALSE(canDrop(dragged, {0, 3}, 0));
  EXPECT_FALSE(canDrop(dragged, {2, 1}, 0));
  EXPECT_TRUE(canDrop(dragged, {2}, 0));
  EXPECT_TRUE(canDrop(dragged, {1}, 2));
}

}  // namespace
