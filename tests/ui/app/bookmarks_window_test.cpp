/*
 * Drives a BookmarksWindow over a defaults file in a scratch directory and checks that its
 * outline, the bookmarks menu and the stored tree agree. The fixture hands the window a callback
 * that rebuilds menu_ from the tree, so a change made in the window can be read back as menu
 * titles. Triggered bookmarks put their paths in opened_. The last two tests need no such window:
 * they check how a path is made absolute and when the name sheet lets itself be accepted.
 */
#include "ui/app/bookmarks_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTreeWidget>

#include "platform/foundation/user_defaults.h"
#include "tests/support/scratch_dir.h"
#include "ui/app/bookmark_commands.h"
#include "ui/app/bookmarks_menu.h"

namespace {

class BookmarksWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The same titles in the same order as kFixed, which the tests expect to stay in front of the
    // bookmarks.
    for (const char* fixed : {"Show Bookmarks", "Add Folder Bookmark…", "Add File Bookmark…"})
      menu_.addAction(fixed);
  }
  std::unique_ptr<BookmarksWindow> makeWindow() {
    // The window gets defaults_ and a callback that holds the fixture's pointer. Each test keeps
    // its window in a local variable, so it is gone before the fixture's members are.
    return std::make_unique<BookmarksWindow>(
        defaults_,
        [this](const QVBookmarkTreeNode& root) {
          setupBookmarksMenu(&menu_, root, [this](const std::string& p) { opened_.push_back(p); });
        },
        nullptr);
  }
  QStringList menuTitles() const {
    QStringList titles;
    // A separator has no text to compare, so a dash stands for it in the list.
    for (const QAction* item : menu_.actions())
      titles << (item->isSeparator() ? QString("—") : item->text());
    return titles;
  }
  // The outline's top-level names.
  static QStringList rows(const BookmarksWindow& window) {
    QStringList names;
    for (int i = 0; i < window.outline()->topLevelItemCount(); ++i)
      names << window.outline()->topLevelItem(i)->text(0);
    return names;
  }

  test_support::ScratchDir scratch_;
  // Initialised from scratch_, so it has to be declared after it.
  foundation::UserDefaults defaults_{scratch_ / "defaults.plist"};
  QMenu menu_;
  std::vector<std::string> opened_;
};

const QStringList kFixed = {"Show Bookmarks", "Add Folder Bookmark…", "Add File Bookmark…"};

TEST_F(BookmarksWindowTest, TheMenuShowsTheBookmarksAfterASeparator) {
  auto window = makeWindow();
  setupBookmarksMenu(&menu_, window->bookmarksTree(), {});
  EXPECT_EQ(menuTitles(), kFixed);  // no bookmarks: no separator

  window->newBookmarkWithName("Shoots", "/photos/shoots");
  EXPECT_EQ(menuTitles(), (kFixed + QStringList{"—", "Shoots"}));
  menu_.actions().last()->trigger();
  EXPECT_EQ(opened_, std::vector<std::string>{"/photos/shoots"});

  // The new group goes after the selected bookmark; selected in turn, it receives the next
  // bookmark as its first child: a submenu.
  window->newGroup();
  EXPECT_EQ(rows(*window), (QStringList{"Shoots", "New Group"}));
  window->newBookmarkWithName("Chart", "/charts/chart.dng");
  EXPECT_EQ(menuTitles(), (kFixed + QStringList{"—", "Shoots", "New Group"}));
  // Items 0 to 2 are the fixed ones, 3 is the separator, 4 is Shoots and 5 the new group.
  QMenu* group = menu_.actions()[5]->menu();
  ASSERT_TRUE(group);
  ASSERT_EQ(group->actions().size(), 1);
  EXPECT_EQ(group->actions()[0]->text(), "Chart");
  EXPECT_TRUE(defaults_.dictionary_for_key("bookmarksDictionary"));
}

TEST_F(BookmarksWindowTest, RemovingEverythingAndClosingRemovesTheStoredTree) {
  auto window = makeWindow();
  window->newBookmarkWithName("A", "/a");
  window->outline()->topLevelItem(0)->setSelected(true);
  window->removeItem();
  EXPECT_EQ(menuTitles(), kFixed);
  // Written at the next save, which closing the window makes.
  EXPECT_TRUE(defaults_.dictionary_for_key("bookmarksDictionary"));
  window->show();
  window->close();
  EXPECT_FALSE(defaults_.object("bookmarksDictionary"));
  // A second reader of the same file shows that the removal reached the disk and not only
  // defaults_.
  EXPECT_FALSE(foundation::UserDefaults(scratch_ / "defaults.plist").object("bookmarksDictionary"));
}

TEST_F(BookmarksWindowTest, ADroppedRowMovesInTheTreeTheMenuAndThePreferences) {
  auto window = makeWindow();
  // With nothing selected each new bookmark goes to the top.
  for (const char* name : {"D", "C", "B", "A"}) {
    window->outline()->clearSelection();
    window->newBookmarkWithName(name, "/");
  }
  // Each bookmark landed above the one before it, so adding D, C, B, A reads A, B, C, D.
  EXPECT_EQ(rows(*window), (QStringList{"A", "B", "C", "D"}));
  window->outline()->clearSelection();
  window->outline()->topLevelItem(0)->setSelected(true);
  EXPECT_FALSE(window->dropSelection({}, -1));  // onto a row
  // The position counts the rows as they stand before the move: 3 is the gap between C and D. With
  // A taken out from above, it ends at row 2.
  ASSERT_TRUE(window->dropSelection({}, 3));
  EXPECT_EQ(rows(*window), (QStringList{"B", "C", "A", "D"}));
  EXPECT_EQ(window->outline()->selectedItems().size(), 1);
  EXPECT_EQ(window->outline()->selectedItems()[0]->text(0), "A");
  EXPECT_EQ(menuTitles(), (kFixed + QStringList{"—", "B", "C", "A", "D"}));
  // Read back from the file while the window is still open: the drop is saved without waiting for
  // a close.
  EXPECT_EQ(loadBookmarksTree(foundation::UserDefaults(scratch_ / "defaults.plist")),
            window->bookmarksTree());
}

TEST_F(BookmarksWindowTest, ABlankNameIsRefusedAndAGoodOneSaved) {
  auto window = makeWindow();
  window->newBookmarkWithName("Shoots", "/photos");
  QTreeWidgetItem* row = window->outline()->topLevelItem(0);
  row->setText(0, "  ");
  // The old name is back by the time setText returns, with no events run in between.
  EXPECT_EQ(row->text(0), "Shoots");
  EXPECT_EQ(window->bookmarksTree().children[0].data.name, "Shoots");
  row->setText(0, "Trips");
  // Runs what the rename may have posted to the event loop before the menu and the stored tree are
  // read.
  QApplication::processEvents();
  EXPECT_EQ(menuTitles(), (kFixed + QStringList{"—", "Trips"}));
  EXPECT_EQ(loadBookmarksTree(defaults_).children[0].data.name, "Trips");
  // The path column is not for editing.
  row->setText(1, "/elsewhere");
  EXPECT_EQ(window->bookmarksTree().children[0].data.path, "/photos");
}

TEST_F(BookmarksWindowTest, ABookmarkHoldsAnAbsolutePath) {
  const std::filesystem::path cwd = std::filesystem::current_path();
  // With true the result is the folder holding the file, with the dots resolved: from /work/tests
  // it would be /work/photos.
  EXPECT_EQ(bookmarkTarget("../photos/./a.dng", true), (cwd.parent_path() / "photos"));
  EXPECT_EQ(bookmarkTarget("a.dng", false), cwd / "a.dng");
  // The folder of a bare file name is the current directory. A trailing slash on the result would
  // leave filename() empty and fail here.
  EXPECT_EQ(bookmarkTarget("a.dng", true).filename(), cwd.filename());
  EXPECT_EQ(bookmarkTarget("/shoots/day 1/a.dng", true), "/shoots/day 1");
}

TEST_F(BookmarksWindowTest, TheBookmarkSheetWantsAName) {
  NewBookmarkSheet sheet("Shoots", nullptr);
  EXPECT_EQ(sheet.nameField()->text(), "Shoots");
  // open() returns at once, unlike exec(), so the test can go on to fill in and accept the sheet
  // itself.
  sheet.open();
  sheet.nameField()->clear();
  sheet.accept();
  EXPECT_TRUE(sheet.isVisible());
  sheet.nameField()->setText("Trips");
  sheet.accept();
  EXPECT_FALSE(sheet.isVisible());
  EXPECT_EQ(sheet.result(), QDialog::Accepted);
}

}  // namespace
