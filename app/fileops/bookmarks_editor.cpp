/*
 * Edits a bookmarks tree in place, finding nodes by lists of child indexes. Removing and moving
 * first reduce the given paths to a sorted list without duplicates or nested entries, then take
 * those nodes out; a move inserts them again one after another under the target. An insertion or
 * removal shifts the later siblings, so a path or node pointer obtained before an edit may name
 * another node after it.
 */
#include "app/fileops/bookmarks_editor.h"

#include <algorithm>

namespace bookmarks_editor {

namespace {

constexpr const char* kNewGroupName = "New Group";
constexpr const char* kBlank = " \t\r\n\v\f";

// `inner` is `outer` or lies inside it.
bool within(const BookmarkPath& inner, const BookmarkPath& outer) {
  return inner.size() >= outer.size() && std::equal(outer.begin(), outer.end(), inner.begin());
}

// The paths of nodes below the root that lie inside no other path of the list, in tree
// order, each once.
std::vector<BookmarkPath> cover(QVBookmarkTreeNode& root, std::vector<BookmarkPath> paths) {
  // The root's empty path has to go, because takeNodes reads the last index of each path, which an
  // empty one lacks. Paths that lead nowhere are dropped without a report.
  std::erase_if(paths, [&root](const BookmarkPath& path) {
    return path.empty() || !nodeAt(root, path);
  });
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  std::vector<BookmarkPath> result;
  // Sorting puts a node directly before everything inside it, so comparing with the last kept path
  // is enough: {0}, {0,2}, {1} gives {0}, {1}.
  for (const BookmarkPath& path : paths)
    if (result.empty() || !within(path, result.back())) result.push_back(path);
  return result;
}

// Takes the nodes out, the last in tree order first, so that the earlier paths stay right;
// `follow` is moved along as its siblings before it go.
std::vector<QVBookmarkTreeNode> takeNodes(QVBookmarkTreeNode& root,
                                          const std::vector<BookmarkPath>& covered,
                                          BookmarkPath* follow) {
  std::vector<QVBookmarkTreeNode> taken(covered.size());
  for (size_t i = covered.size(); i-- > 0;) {
    const BookmarkPath& path = covered[i];
    const BookmarkPath parentPath(path.begin(), path.end() - 1);
    QVBookmarkTreeNode* parent = nodeAt(root, parentPath);
    // Slot i belongs to path i, so the result is in tree order although the loop runs backwards.
    taken[i] = std::move(parent->children[path.back()]);
    parent->children.erase(parent->children.begin() + static_cast<std::ptrdiff_t>(path.back()));
    // Only a removed sibling that stood before `follow`, or before one of its ancestors, shifts
    // it: taking {0,1} turns {0,3,2} into {0,2,2}.
    if (follow && follow->size() >= path.size() && within(*follow, parentPath) &&
        (*follow)[path.size() - 1] > path.back())
      --(*follow)[path.size() - 1];
  }
  return taken;
}

}  // namespace

QVBookmarkTreeNode* nodeAt(QVBookmarkTreeNode& root, const BookmarkPath& path) {
  // An empty path gives the root itself. The pointer points into a children vector, so it is good
  // only until that vector or one above it changes.
  QVBookmarkTreeNode* node = &root;
  for (const size_t index : path) {
    if (index >= node->children.size()) return nullptr;
    node = &node->children[index];
  }
  return node;
}

QVBookmarkTreeNode newGroup() { return {{kNewGroupName, std::nullopt, false}, {}}; }

QVBookmarkTreeNode newBookmark(std::string name, std::string path) {
  return {{std::move(name), std::move(path), true}, {}};
}

BookmarkPath addNode(QVBookmarkTreeNode& root, const std::optional<BookmarkPath>& anchor,
                     QVBookmarkTreeNode node) {
  QVBookmarkTreeNode* at = anchor ? nodeAt(root, *anchor) : nullptr;
  // A non-null `at` implies that the anchor has a value, so reading it here is allowed. An anchor
  // that leads nowhere is treated like no anchor.
  if (!at || anchor->empty() || at->data.isGroup()) {
    if (!at) at = &root;
    at->children.insert(at->children.begin(), std::move(node));
    BookmarkPath added = at == &root ? BookmarkPath{} : *anchor;
    added.push_back(0);
    return added;
  }
  // The increased last index is both the place of insertion and the answer: a bookmark anchor
  // {1,4} gives {1,5}.
  BookmarkPath added = *anchor;
  QVBookmarkTreeNode* parent = nodeAt(root, BookmarkPath(anchor->begin(), anchor->end() - 1));
  parent->children.insert(parent->children.begin() + static_cast<std::ptrdiff_t>(++added.back()),
                          std::move(node));
  return added;
}

void removeNodes(QVBookmarkTreeNode& root, std::vector<BookmarkPath> nodes) {
  // No path has to be kept right here, hence the null; the nodes are destroyed with the returned
  // vector.
  takeNodes(root, cover(root, std::move(nodes)), nullptr);
}

bool renameNode(QVBookmarkTreeNode& root, const BookmarkPath& path, const std::string& name) {
  QVBookmarkTreeNode* node = nodeAt(root, path);
  if (!node || name.find_first_not_of(kBlank) == std::string::npos) return false;
  // The name is stored as given, with any blanks around it; trimming only decides whether it is
  // refused.
  node->data.name = name;
  return true;
}

bool canDrop(const std::vector<BookmarkPath>& dragged, const BookmarkPath& parent,
             int64_t childIndex) {
  if (childIndex < 0) return false;
  return std::none_of(dragged.begin(), dragged.end(),
                      [&parent](const BookmarkPath& node) { return within(parent, node); });
}

std::vector<BookmarkPath> moveNodes(QVBookmarkTreeNode& root, std::vector<BookmarkPath> dragged,
                                    BookmarkPath parent, size_t childIndex) {
  const std::vector<BookmarkPath> covered = cover(root, std::move(dragged));
  for (const BookmarkPath& node : covered)
    if (BookmarkPath(node.begin(), node.end() - 1) == parent && node.back() < childIndex)
      --childIndex;
  std::vector<QVBookmarkTreeNode> moving = takeNodes(root, covered, &parent);
  QVBookmarkTreeNode* target = nodeAt(root, parent);
  if (!target) return {};
  // An index past the end appends.
  childIndex = std::min(childIndex, target->children.size());
  std::vector<BookmarkPath> moved;
  for (QVBookmarkTreeNode& node : moving) {
    target->children.insert(target->children.begin() + static_cast<std::ptrdiff_t>(childIndex),
                            std::move(node));
    // Each node lands right behind the one before it, so three nodes put at index 2 of {1} get
    // {1,2}, {1,3} and {1,4}.
    BookmarkPath at = parent;
    at.push_back(childIndex++);
    moved.push_back(std::move(at));
  }
  return moved;
}

}  // namespace bookmarks_editor
