/*
 * Builds the Open Recent submenu and refills it each time it is about to show. Entries whose file
 * no longer exists are left out of the menu but stay in the recent list.
 */
#include "ui/app/recent_menu.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include <QMenu>

#include "app/document/recent_documents.h"

QMenu* addOpenRecentMenu(QMenu* fileMenu, QAction* before, RecentDocuments& recent,
                         std::function<void(const std::string& path)> open) {
  auto* menu = new QMenu("Open Recent", fileMenu);
  fileMenu->insertMenu(before, menu);
  menu->setObjectName("openRecentMenu");
  menu->setToolTipsVisible(true);
  // Built as it opens: the list changes with every open, and files go away meanwhile.
  QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, &recent, open] {
    menu->clear();
    std::vector<std::filesystem::path> present;
    for (const std::filesystem::path& path : recent.recentDocumentURLs()) {
      std::error_code ec;
      // The error code form makes a path that cannot be examined count as absent instead of
      // throwing.
      if (std::filesystem::exists(path, ec)) present.push_back(path);
    }
    // Titles are made from the filtered list, so titles[i] belongs to present[i].
    const std::vector<std::string> titles = recentMenuTitles(present);
    for (size_t i = 0; i < present.size(); ++i) {
      QAction* item = menu->addAction(QString::fromStdString(titles[i]),
                                      [open, file = present[i].string()] { open(file); });
      item->setToolTip(QString::fromStdString(present[i].string()));
    }
    menu->addSeparator();
    QAction* clear = menu->addAction("Clear Menu", [&recent] { recent.clearRecentDocuments(); });
    // The separator and Clear Menu alone make 2 actions, so the item is enabled from one listed
    // file, which makes 3.
    clear->setEnabled(menu->actions().size() > 2);
  });
  return menu;
}
