#pragma once

#include <functional>
#include <string>

#include "app/fileops/bookmarks.h"

class QMenu;

// Fills `menu` with the children of `group`: groups become submenus, bookmarks items that hand
// their path to `open`.
void addBookmarksForGroup(QMenu* menu, const QVBookmarkTreeNode& group,
                          const std::function<void(const std::string& path)>& open);

// The fixed items at the top of the Bookmarks menu.
inline constexpr int kFixedBookmarkItems = 3;

// Rebuilds the Bookmarks menu after its fixed items: a separator and the root's children, when
// it has any.
void setupBookmarksMenu(QMenu* menu, const QVBookmarkTreeNode& root,
                        const std::function<void(const std::string& path)>& open);
