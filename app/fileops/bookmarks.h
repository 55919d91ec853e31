#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/property_list.h"
#include "platform/foundation/user_defaults.h"

// A bookmark of an image file or folder, or a group of bookmarks.
struct QVBookmark {
  std::string name;
  std::optional<std::string> path;  // none for a group
  bool isLeaf = false;
  bool isGroup() const { return !isLeaf; }
  bool operator==(const QVBookmark&) const = default;
};

// A node of the bookmarks tree, whose root is the group "BM_ROOT". The Bookmarks menu is
// built from it.
struct QVBookmarkTreeNode {
  QVBookmark data;
  std::vector<QVBookmarkTreeNode> children;
  bool operator==(const QVBookmarkTreeNode&) const = default;

  // Reads the stored form: a dictionary with "Group" (the name) and "Entries", each entry a
  // dictionary (a group with children), an array of name and path (a bookmark) or any other
  // array (a group without children, named by its first element). Other entries are passed
  // over, and so are groups nested deeper than kMaxBookmarkDepth.
  static QVBookmarkTreeNode treeFromDictionary(const foundation::PlistDictionary& stored);
  // The stored form: children with children as dictionaries, childless bookmarks as
  // (name, path) and childless groups as (name).
  static foundation::PlistDictionary dictionaryFromTree(const QVBookmarkTreeNode& node);
};

// Hand-edited preferences could nest groups without end; the menu never needs this many.
inline constexpr int kMaxBookmarkDepth = 32;

// The tree kept under "bookmarksDictionary"; an empty root when there is none or the stored
// value is not a dictionary.
QVBookmarkTreeNode loadBookmarksTree(const foundation::UserDefaults& defaults);
// Stores the tree under "bookmarksDictionary" (removes the key when the root has no children)
// and writes the preferences to disk.
void saveBookmarksTree(foundation::UserDefaults& defaults, const QVBookmarkTreeNode& root);
