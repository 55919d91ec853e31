/*
 * Builds a small bookmark tree and checks the menu that addBookmarksForGroup makes from it, then
 * triggers items to see which paths reach the callback.
 */
#include "ui/app/bookmarks_menu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

namespace {

// A group has no path and false as its last value; bookmark() sets both the path and true.
QVBookmarkTreeNode group(std::string name, std::vector<QVBookmarkTreeNode> children = {}) {
  return {{std::move(name), std::nullopt, false}, std::move(children)};
}
QVBookmarkTreeNode bookmark(std::string name, std::string path) {
  return {{std::move(name), std::move(path), true}, {}};
}

TEST(BookmarksMenuTest, GroupsBecomeSubmenusAndBookmarksOpenTheirPaths) {
  // The root gives no item of its own: the menu's two items are its children, Travel and Chart.
  const QVBookmarkTreeNode root =
      group("BM_ROOT", {group("Travel", {bookmark("Shoots", "/Volumes/Photos"), group("Later")}),
                        bookmark("Chart", "/charts/colorchart.dng")});
  QMenu menu;
  std::vector<std::string> opened;
  addBookmarksForGroup(&menu, root, [&](const std::string& path) { opened.push_back(path); });

  const QList<QAction*> items = menu.actions();
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0]->text(), "Travel");
  QMenu* travel = items[0]->menu();
  ASSERT_NE(travel, nullptr);
  ASSERT_EQ(travel->actions().size(), 2);
  EXPECT_EQ(travel->actions()[0]->text(), "Shoots");
  ASSERT_NE(travel->actions()[1]->menu(), nullptr);
  EXPECT_TRUE(travel->actions()[1]->menu()->actions().isEmpty());
  EXPECT_EQ(items[1]->text(), "Chart");
  EXPECT_EQ(items[1]->menu(), nullptr);

  // Triggered in the reverse of menu order, so the recorded list follows the clicks and not the
  // tree.
  items[1]->trigger();
  travel->actions()[0]->trigger();
  EXPECT_EQ(opened, (std::vector<std::string>{"/charts/colorchart.dng", "/Volumes/Photos"}));
}

}  // namespace
