#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QWidget>

#include "app/fileops/bookmarks_editor.h"

class QTreeWidget;
class QTreeWidgetItem;
namespace foundation {
class UserDefaults;
}

// The bookmarks window: the tree of groups and bookmarks with their names and paths, to add
// to, rename, rearrange by dragging and remove from. Its tree is the one the Bookmarks menu
// shows; `changed` rebuilds that menu after every change.
class BookmarksWindow : public QWidget {
 public:
  using Changed = std::function<void(const QVBookmarkTreeNode& root)>;
  BookmarksWindow(foundation::UserDefaults& defaults, Changed changed, QWidget* parent);

  const QVBookmarkTreeNode& bookmarksTree() const { return root_; }
  QTreeWidget* outline() const;
  void showWindow();

  // A bookmark placed by the selection (the image window's bookmark sheets).
  void newBookmarkWithName(const std::string& name, const std::string& path);
  void newGroup();
  // Runs a file chooser for the bookmark's file or folder.
  void newBookmark();
  void removeItem();
  // Where a drag of the selected rows ended: between the children of `parent` at `index`
  // (-1: onto a row). False when the drop is refused.
  bool dropSelection(const BookmarkPath& parent, int64_t index);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  class Outline;
  void addNewDataToSelection(QVBookmarkTreeNode node);
  void save();
  // Fills the outline from the tree and selects `selected`.
  void reload(const std::vector<BookmarkPath>& selected);
  std::vector<BookmarkPath> selectedPaths() const;
  void nameEdited(QTreeWidgetItem* item, int column);

  foundation::UserDefaults& defaults_;
  Changed changed_;
  QVBookmarkTreeNode root_;
  Outline* outline_ = nullptr;
  bool reloading_ = false;
};

// The item's place in the tree (the indexes from the top level down).
BookmarkPath bookmarkPathOf(QTreeWidgetItem* item);
