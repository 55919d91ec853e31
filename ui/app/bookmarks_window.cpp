/*
 * Shows the bookmark tree as editable rows and carries the user's edits back to it. root_ is the
 * master copy and the rows are a picture of it: a command reads the selection as index paths,
 * edits root_ through bookmarks_editor, and reload then builds the rows anew. Renaming is the
 * exception, as the row already shows the new text. Index paths are valid only while rows and tree
 * match, so they must be read before root_ is edited. save stores the tree and tells the menu
 * through changed_.
 */
#include "ui/app/bookmarks_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/document/open_options.h"
#include "platform/foundation/user_defaults.h"

namespace {

enum Column { kNameColumn = 0, kPathColumn = 1 };

// Adds the node's children depth first, in tree order, so that a row's index among its siblings
// equals the node's index in the tree. A null parent puts the rows at the top level.
void addChildren(QTreeWidgetItem* parent, QTreeWidget* outline, const QVBookmarkTreeNode& node) {
  for (const QVBookmarkTreeNode& child : node.children) {
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(outline);
    item->setText(kNameColumn, QString::fromStdString(child.data.name));
    item->setText(kPathColumn, QString::fromStdString(child.data.path.value_or("")));
    item->setFlags(item->flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled |
                   (child.data.isGroup() ? Qt::ItemIsDropEnabled : Qt::NoItemFlags));
    addChildren(item, outline, child);
  }
}

// Follows the indexes down from the top level: {2, 0} is the first child of the third top row.
// Gives null for an empty path or one that leads to no row.
QTreeWidgetItem* itemAt(QTreeWidget* outline, const BookmarkPath& path) {
  QTreeWidgetItem* item = nullptr;
  for (const size_t index : path) {
    item = item ? item->child(int(index)) : outline->topLevelItem(int(index));
    if (!item) return nullptr;
  }
  return item;
}

}  // namespace

// Climbs from the item to the top level, putting each index in front of the ones found so far. The
// second child of the first top row gives {1}, then {0, 1}. A null item gives an empty path.
BookmarkPath bookmarkPathOf(QTreeWidgetItem* item) {
  BookmarkPath path;
  for (; item; item = item->parent()) {
    QTreeWidgetItem* parent = item->parent();
    path.insert(path.begin(), size_t(parent ? parent->indexOfChild(item)
                                            : item->treeWidget()->indexOfTopLevelItem(item)));
  }
  return path;
}

// The outline hands drops to the tree edits instead of moving its own rows.
class BookmarksWindow::Outline : public QTreeWidget {
 public:
  Outline(BookmarksWindow& window) : QTreeWidget(&window), window_(window) {}

 protected:
  void dropEvent(QDropEvent* event) override {
    // Index paths make sense only for rows of this outline, so drops from elsewhere are refused.
    if (event->source() != this) {
      event->ignore();
      return;
    }
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    BookmarkPath parent;
    // With the empty parent, this appends at the top level, which is what a drop on the free area
    // below the rows means.
    int64_t index = topLevelItemCount();
    switch (dropIndicatorPosition()) {
      case AboveItem:
      case BelowItem: {
        // The last index is the place among the siblings and the rest names the parent. For the
        // row {1, 2}, a drop above gives parent {1} and index 2, a drop below gives index 3.
        const BookmarkPath at = bookmarkPathOf(item);
        parent.assign(at.begin(), at.end() - 1);
        index = int64_t(at.back()) + (dropIndicatorPosition() == BelowItem ? 1 : 0);
        break;
      }
      case OnItem:
        index = -1;
        break;
      case OnViewport:
        break;
    }
    // An accepted drop rebuilds the rows, so item must not be used after this call.
    window_.dropSelection(parent, index);
    // The rows are already where the tree says; the drag must not remove any.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
  }

 private:
  BookmarksWindow& window_;
};

BookmarksWindow::BookmarksWindow(foundation::UserDefaults& defaults, Changed changed,
                                 QWidget* parent)
    : QWidget(parent, Qt::Window),
      defaults_(defaults),
      changed_(std::move(changed)),
      root_(loadBookmarksTree(defaults)) {
  setWindowTitle("Bookmarks");
  resize(520, 360);
  outline_ = new Outline(*this);
  outline_->setObjectName("bookmarksView");
  outline_->setHeaderLabels({"Name", "Path"});
  outline_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  outline_->setDragDropMode(QAbstractItemView::InternalMove);
  outline_->setDefaultDropAction(Qt::MoveAction);
  outline_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  outline_->header()->setStretchLastSection(true);
  // Filling in the rows emits itemChanged as well; nameEdited ignores it while reloading_ is set.
  connect(outline_, &QTreeWidget::itemChanged, this, &BookmarksWindow::nameEdited);

  auto* buttons = new QHBoxLayout;
  const std::pair<const char*, void (BookmarksWindow::*)()> commands[] = {
      {"New Group", &BookmarksWindow::newGroup},
      {"New Bookmark…", &BookmarksWindow::newBookmark},
      {"Remove", &BookmarksWindow::removeItem}};
  for (const auto& [title, command] : commands) {
    auto* button = new QPushButton(title, this);
    connect(button, &QPushButton::clicked, this, [this, command = command] { (this->*command)(); });
    buttons->addWidget(button);
  }
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(outline_);
  layout->addLayout(buttons);
  reload({});
}

QTreeWidget* BookmarksWindow::outline() const { return outline_; }

void BookmarksWindow::showWindow() {
  show();
  raise();
  activateWindow();
}

void BookmarksWindow::newBookmarkWithName(const std::string& name, const std::string& path) {
  addNewDataToSelection(bookmarks_editor::newBookmark(name, path));
}

void BookmarksWindow::newGroup() { addNewDataToSelection(bookmarks_editor::newGroup()); }

void BookmarksWindow::newBookmark() {
  QFileDialog panel(this, "Bookmark");
  panel.setFileMode(QFileDialog::ExistingFile);
  panel.setLabelText(QFileDialog::Accept, "Choose");
  if (const auto folder = openPanelStartFolder(defaults_))
    panel.setDirectory(QString::fromStdString(folder->string()));
  if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return;
  const std::string path = panel.selectedFiles().front().toStdString();
  // The file name serves as the first bookmark name; the user can edit it in the row afterwards.
  newBookmarkWithName(std::filesystem::path(path).filename().string(), path);
  rememberOpenFolder(defaults_, {path});
}

void BookmarksWindow::removeItem() {
  bookmarks_editor::removeNodes(root_, selectedPaths());
  // After a removal the old paths may name other rows, so nothing is selected again.
  reload({});
  if (changed_) changed_(root_);
}

// Checks the drop before touching the tree, then moves the nodes and selects them at the paths
// moveNodes returns, since the old paths may no longer fit.
bool BookmarksWindow::dropSelection(const BookmarkPath& parent, int64_t index) {
  const std::vector<BookmarkPath> dragged = selectedPaths();
  if (dragged.empty() || !bookmarks_editor::canDrop(dragged, parent, index)) return false;
  const auto moved = bookmarks_editor::moveNodes(root_, dragged, parent, size_t(index));
  save();
  reload(moved);
  return true;
}

void BookmarksWindow::closeEvent(QCloseEvent* event) {
  save();
  QWidget::closeEvent(event);
}

// Uses the first selected row in tree order as the anchor for the new node, or no anchor when
// nothing is selected. With {2} and {0, 1} selected, the anchor is {0, 1}. The added node ends up
// as the selected one.
void BookmarksWindow::addNewDataToSelection(QVBookmarkTreeNode node) {
  const std::vector<BookmarkPath> selected = selectedPaths();
  const std::optional<BookmarkPath> anchor =
      selected.empty() ? std::nullopt : std::optional<BookmarkPath>(selected.front());
  const BookmarkPath added = bookmarks_editor::addNode(root_, anchor, std::move(node));
  save();
  reload({added});
}

void BookmarksWindow::save() {
  saveBookmarksTree(defaults_, root_);
  if (changed_) changed_(root_);
}

// Deletes all rows and builds them again, so QTreeWidgetItem pointers obtained earlier are invalid
// afterwards. Paths in selected that lead to no row are skipped.
void BookmarksWindow::reload(const std::vector<BookmarkPath>& selected) {
  reloading_ = true;
  outline_->clear();
  addChildren(nullptr, outline_, root_);
  outline_->expandAll();
  for (const BookmarkPath& path : selected)
    if (QTreeWidgetItem* item = itemAt(outline_, path)) item->setSelected(true);
  reloading_ = false;
}

std::vector<BookmarkPath> BookmarksWindow::selectedPaths() const {
  std::vector<BookmarkPath> paths;
  for (QTreeWidgetItem* item : outline_->selectedItems()) paths.push_back(bookmarkPathOf(item));
  // selectedItems promises no tree order. Comparing index by index puts a group before its
  // children and those before the next sibling: {1}, {1, 0}, {2}.
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Writes a name typed by the user into root_ without a reload, which would delete the row during
// its own edit. Saving waits for the event loop and is dropped if the window is destroyed first.
void BookmarksWindow::nameEdited(QTreeWidgetItem* item, int column) {
  if (reloading_ || column != kNameColumn) return;
  const BookmarkPath path = bookmarkPathOf(item);
  if (!bookmarks_editor::renameNode(root_, path, item->text(kNameColumn).toStdString())) {
    // A blank name is refused: the row keeps its name and stays in editing.
    reloading_ = true;
    // Setting the text emits itemChanged again; reloading_ keeps that from re-entering the rename.
    item->setText(kNameColumn,
                  QString::fromStdString(bookmarks_editor::nodeAt(root_, path)->data.name));
    reloading_ = false;
    outline_->editItem(item, kNameColumn);
    return;
  }
  // After the edit has ended.
  QTimer::singleShot(0, this, [this] { save(); });
}
