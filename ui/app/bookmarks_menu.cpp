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
      QObject::connect(item, &QAction::triggered, [open, path = *child.data.path] { open(path); });
    }
  }
}
