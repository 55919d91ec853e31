#pragma once

#include <functional>
#include <string>

class QAction;
class QMenu;
class RecentDocuments;

// File ▸ Open Recent, put in `fileMenu` before `before`: the files and folders opened lately
// that are still there, newest first, each opened by `open` when chosen, and Clear Menu.
QMenu* addOpenRecentMenu(QMenu* fileMenu, QAction* before, RecentDocuments& recent,
                         std::function<void(const std::string& path)> open);
