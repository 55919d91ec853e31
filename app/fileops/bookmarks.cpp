/*
 * Converts the bookmark tree to and from the nested dictionaries kept in the preferences. Each
 * group is a dictionary with its name under "Group" and its children under "Entries". In that list
 * a dictionary is a subgroup and an array is a single item, so the type of an entry tells how to
 * read it.
 */
#include "app/fileops/bookmarks.h"

namespace {

using foundation::PlistArray;
using foundation::PlistDictionary;
using foundation::PlistValue;

constexpr const char* kRootName = "BM_ROOT";
constexpr const char* kStoredKey = "bookmarksDictionary";

// A missing value and one that is not text both read as an empty string.
std::string textOf(const PlistValue* value) {
  const std::string* text = value ? value->as_string() : nullptr;
  return text ? *text : std::string();
}

QVBookmarkTreeNode groupFrom(const PlistDictionary& stored, int depth) {
  QVBookmarkTreeNode node;
  const auto group = stored.find("Group");
  node.data.name = textOf(group != stored.end() ? &group->second : nullptr);
  const auto entries = stored.find("Entries");
  const PlistArray* list = entries != stored.end() ? entries->second.as_array() : nullptr;
  if (!list) return node;
  for (const PlistValue& entry : *list) {
    if (const PlistDictionary* child = entry.as_dictionary()) {
      // The root has depth 0; groups nested below kMaxBookmarkDepth are dropped, which also bounds
      // the recursion on stored data.
      if (depth < kMaxBookmarkDepth) node.children.push_back(groupFrom(*child, depth + 1));
    } else if (const PlistArray* item = entry.as_array()) {
      QVBookmarkTreeNode leaf;
      leaf.data.name = textOf(item->empty() ? nullptr : &item->front());
      // Two elements are a name and a path, making a bookmark; a name alone stays a node without a
      // path.
      if (item->size() >= 2 && (*item)[1].as_string()) {
        leaf.data.path = *(*item)[1].as_string();
        leaf.data.isLeaf = true;
      }
      node.children.push_back(std::move(leaf));
    }
  }
  return node;
}

}  // namespace

QVBookmarkTreeNode QVBookmarkTreeNode::treeFromDictionary(const PlistDictionary& stored) {
  return groupFrom(stored, 0);
}

PlistDictionary QVBookmarkTreeNode::dictionaryFromTree(const QVBookmarkTreeNode& node) {
  PlistArray entries;
  for (const QVBookmarkTreeNode& child : node.children) {
    // A group without children is written as an array holding only its name, which groupFrom()
    // reads back as a childless node that is no leaf.
    if (!child.children.empty()) {
      entries.emplace_back(dictionaryFromTree(child));
    } else if (child.data.isLeaf) {
      entries.emplace_back(PlistArray{child.data.name, child.data.path.value_or("")});
    } else {
      entries.emplace_back(PlistArray{child.data.name});
    }
  }
  PlistDictionary stored;
  stored.emplace("Group", node.data.name);
  stored.emplace("Entries", std::move(entries));
  return stored;
}

QVBookmarkTreeNode loadBookmarksTree(const foundation::UserDefaults& defaults) {
  if (const auto stored = defaults.dictionary_for_key(kStoredKey))
    return QVBookmarkTreeNode::treeFromDictionary(*stored);
  QVBookmarkTreeNode root;
  root.data.name = kRootName;
  return root;
}

void saveBookmarksTree(foundation::UserDefaults& defaults, const QVBookmarkTreeNode& root) {
  // An empty tree removes the key, so the next load starts with a new root and the root's own name
  // is not kept.
  if (root.children.empty()) {
    defaults.remove(kStoredKey);
  } else {
    defaults.set(kStoredKey, QVBookmarkTreeNode::dictionaryFromTree(root));
  }
  defaults.synchronize();
}
