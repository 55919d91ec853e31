#pragma once

#include <functional>
#include <string>

#include "app/bookmarks.h"

class QMenu;

// Fills `menu` with the children of `group`: groups become submenus, bookmarks items that hand
// their path to `open`.
void addBookmarksForGroup(QMenu* menu, const QVBookmarkTreeNode& group,
                          const std::function<void(const std::string& path)>& open);
