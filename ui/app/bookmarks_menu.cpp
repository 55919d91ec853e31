/*
 * Turns the bookmark tree into menu entries, recursing through groups, and replaces the old
 * entries when the tree changes. setupBookmarksMenu clears what follows the fixed items before
 * addBookmarksForGroup fills the menu again.
 */
#include "ui/app/bookmarks_menu.h"

#include <QAction>
#include <QMenu>

void addBookmarksForGroup(QMenu* menu, const QVBookmarkTreeNode& group,
                          const std::function<void(const std::string& path)>& open) {
  for (const QVBookmarkTreeNode& child : group.children) {
    const QString title = QString::fromStdString(child.data.name);
    if (child.data.isGroup()) {
      addBookmarksForGroup(menu->addMenu(title), child, open);
    } else {
      QAction* item = menu->addAction(title);
      // The item holds its own copies of the path and of open, so it does not need the tree node
      // later.
      QObject::connect(item, &QAction::triggered, [open, path = *child.data.path] { open(path); });
    }
  }
}

void setupBookmarksMenu(QMenu* menu, const QVBookmarkTreeNode& root,
                        const std::function<void(const std::string& path)>& open) {
  const QList<QAction*> items = menu->actions();
  // Walks a copy of the action list, so the removals do not shift the indexes.
  for (qsizetype i = kFixedBookmarkItems; i < items.size(); ++i) {
    menu->removeAction(items[i]);
    // Submenus belong to the menu; the items they hang on go with them.
    if (QMenu* submenu = items[i]->menu()) submenu->deleteLater();
    if (items[i]->parent() == menu) items[i]->deleteLater();
  }
  if (root.children.empty()) return;
  menu->addSeparator();
  addBookmarksForGroup(menu, root, open);
}
