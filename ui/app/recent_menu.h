#pragma once

#include <functional>
#include <string>

class QMenu;
class RecentDocuments;

// File ▸ Open Recent: the files and folders opened lately that are still there, newest first,
// each opened by `open` when chosen, and Clear Menu.
QMenu* addOpenRecentMenu(QMenu* fileMenu, RecentDocuments& recent,
                         std::function<void(const std::string& path)> open);
