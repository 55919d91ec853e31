#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/fileops/bookmarks.h"

// A node of the bookmarks tree by the child indexes that lead to it from the root.
using BookmarkPath = std::vector<size_t>;

// The edits the bookmarks window makes on the tree. Paths name nodes as they are before the
// edit; the answers name them as they are after it.
namespace bookmarks_editor {

QVBookmarkTreeNode* nodeAt(QVBookmarkTreeNode& root, const BookmarkPath& path);

// A new node goes first into a group anchor, or right after any other anchor; with no anchor
// (nothing selected) first into the root. Gives the new node's path.
BookmarkPath addNode(QVBookmarkTreeNode& root, const std::optional<BookmarkPath>& anchor,
                     QVBookmarkTreeNode node);
QVBookmarkTreeNode newGroup();
QVBookmarkTreeNode newBookmark(std::string name, std::string path);

// Removes the nodes (those inside another removed node go with it).
void removeNodes(QVBookmarkTreeNode& root, std::vector<BookmarkPath> nodes);

// A name that is empty once white space and line ends are trimmed is refused (false).
bool renameNode(QVBookmarkTreeNode& root, const BookmarkPath& path, const std::string& name);

// A drop between the children of `parent` at `childIndex` (-1: onto a row, refused); refused
// too when `parent` is a dragged node or lies inside one.
bool canDrop(const std::vector<BookmarkPath>& dragged, const BookmarkPath& parent,
             int64_t childIndex);
// Moves the dragged nodes that lie inside no other dragged node to `parent` at `childIndex`,
// in tree order; gives their new paths. The drop must have passed canDrop.
std::vector<BookmarkPath> moveNodes(QVBookmarkTreeNode& root, std::vector<BookmarkPath> dragged,
                                    BookmarkPath parent, size_t childIndex);

}  // namespace bookmarks_editor
