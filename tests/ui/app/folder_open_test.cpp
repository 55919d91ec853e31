// Folders opened in the image window, driven offscreen through its widgets: a folder inside
// named like an image, and a folder under Open Recent that holds no image any more.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/base/prompt_port.h"
#include "tests/app/kit_raws.h"
#include "tests/support/qt/main_queue_pump.h"
#include "tests/ui/app/window_application_fixture.h"

namespace {

namespace fs = std::filesystem;
using app_test::WindowApplicationTest;
using test_support::runUntil;
using test_support::settle;

class FolderOpenTest : public WindowApplicationTest {
 protected:
  // File ▸ Open… with `folder` chosen in its panel and the sub-folder box as `subfolders` says.
  bool openThroughPanel(const fs::path& folder, bool subfolders) {
    QAction* openItem = nullptr;
    for (QAction* item : window().findChildren<QAction*>())
      if (item->text() == "&Open…") openItem = item;
    if (!openItem) return false;
    bool driven = false;
    QTimer::singleShot(0, [&] {
      auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!panel) return;
      panel->findChild<QCheckBox*>("recursivelyOpenSubfoldersButton")->setChecked(subfolders);
      panel->setDirectory(QString::fromStdString(folder.parent_path().string()));
      panel->selectFile(QString::fromStdString(folder.filename().string()));
      QPushButton* open = panel->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open);
      if (!QTest::qWaitFor([open] { return open->isEnabled(); })) return;
      QTest::mouseClick(open, Qt::LeftButton);
      driven = true;
    });
    openItem->trigger();
    return driven;
  }
};

// The folder inside is passed over without a word when sub-folders are off, from the command
// line as from the open panel, and its images open when they are on.
TEST_F(FolderOpenTest, AFolderHoldingAFolderNamedLikeAnImageOpensWithoutAnAlert) {
  const fs::path card = scratch_ / "card";
  fs::create_directories(card / "x.jpg");
  const auto top = test_support::write_kit_raws(card, {"a.dng"});
  const auto inside = test_support::write_kit_raws(card / "x.jpg", {"b.dng"});
  launch({card.string()});
  ASSERT_TRUE(runUntil([&] { return cells().size() == 1u; }));
  settle();
  EXPECT_TRUE(cellOf(top[0]));
  EXPECT_EQ(alertMessages("File Open Error"), std::vector<std::string>{});

  ASSERT_TRUE(openThroughPanel(card, false));
  settle();
  EXPECT_EQ(cells().size(), 1u);
  EXPECT_EQ(alertMessages("File Open Error"), std::vector<std::string>{});

  ASSERT_TRUE(openThroughPanel(card, true));
  ASSERT_TRUE(runUntil([&] { return cells().size() == 2u; }));
  settle();
  EXPECT_TRUE(cellOf(inside[0]));
  EXPECT_EQ(alertMessages("File Open Error"), std::vector<std::string>{});
}

// A folder that gave an image is listed under Open Recent; chosen there once its images are
// gone, it says so, naming the folder, and leaves the menu.
TEST_F(FolderOpenTest, OpenRecentOfAFolderEmptiedSinceSaysItHoldsNoImage) {
  const fs::path trip = scratch_ / "trip";
  fs::create_directories(trip);
  const auto start = test_support::write_kit_raws(scratch_.path(), {"start.dng"});
  const auto raws = test_support::write_kit_raws(trip, {"a.dng"});
  launch({start[0].string()});
  ASSERT_TRUE(runUntil([&] { return cells().size() == 1u; }));
  app_->open({trip.string()});
  ASSERT_TRUE(runUntil([&] { return cells().size() == 2u; }));
  // Its file goes only once the image has loaded, as a user's card is emptied.
  ASSERT_TRUE(shows(cellOf(raws[0])));
  settle();
  fs::remove(raws[0]);
  std::ofstream(trip / "notes.txt") << "no image";

  auto* recent = window().findChild<QMenu*>("openRecentMenu");
  ASSERT_TRUE(recent);
  const auto itemFor = [recent](const fs::path& path) -> QAction* {
    emit recent->aboutToShow();
    for (QAction* item : recent->actions())
      if (item->toolTip().toStdString() == path.string()) return item;
    return nullptr;
  };
  QAction* item = itemFor(trip);
  ASSERT_TRUE(item);
  item->trigger();
  ASSERT_TRUE(runUntil([&] { return !alertMessages("File Open Error").empty(); }));
  settle();
  EXPECT_EQ(alertMessages("File Open Error"),
            std::vector<std::string>{"This folder holds no image files:\n" + trip.string()});
  std::vector<std::string> titles;
  for (const PromptAlert& alert : prompt_.alerts) titles.push_back(alert.title);
  EXPECT_EQ(titles, std::vector<std::string>{"File Open Error"});
  EXPECT_FALSE(itemFor(trip));
  EXPECT_EQ(cells().size(), 2u);
}

}  // namespace
