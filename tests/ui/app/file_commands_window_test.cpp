// The File menu's commands on the selected images, driven through the image window: a folder
// under an image's name is never offered for replacing, and a failure says its true reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "app/fileops/name_clash.h"
#include "tests/app/kit_raws.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/qt/main_queue_pump.h"
#include "tests/ui/app/window_application_fixture.h"

namespace {

namespace fs = std::filesystem;
using test_support::runUntil;
using test_support::settle;


class FileCommandsWindowTest : public app_test::WindowApplicationTest {
 protected:
  // Runs the menu item, answering the folder panel with `folder` and pressing Replace on any
  // replace question, as a user who wants the image there does.
  void runWithFolder(const QString& item, const fs::path& folder) {
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, &answerer, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* panel = qobject_cast<QFileDialog*>(modal)) {
        panel->findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(folder));
        panel->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open)->click();
        folderChosen_ = true;
      } else if (modal && modal->objectName() == "copyProgressWindow") {
        replaceOffered_ = true;
        modal->findChild<QPushButton*>("replaceButton")->click();
      }
    });
    answerer.start(10);
    menuItem("File", item)->trigger();
    answerer.stop();
    settle();
  }
  bool folderChosen_ = false;
  bool replaceOffered_ = false;
};

// The image moved into a folder that holds a folder of its name: the question names the
// folder and has no Replace; skipped, nothing is written and the image stays where it was.
TEST_F(FileCommandsWindowTest, AMoveOntoAFolderOfTheImagesNameOffersNoReplace) {
  fs::create_directories(scratch_ / "images");
  const auto raws = test_support::write_kit_raws(scratch_ / "images", {"a.dng", "b.dng"});
  fs::create_directories(scratch_ / "target" / "a.dng");
  std::ofstream(scratch_ / "target" / "a.dng" / "inside.dng") << "a file in the folder";
  const auto before = test_support::names_under(scratch_ / "target");
  launch({raws[0].string(), raws[1].string()});
  ASSERT_TRUE(runUntil([&] { return cells().size() == 2u && window().isVisible(); }));
  clickCell(cellOf(raws[0]));
  prompt_.answers = {name_clash::kSkipImage};

  runWithFolder("Move Selected Images to Folder…", scratch_ / "target");
  ASSERT_TRUE(folderChosen_);
  EXPECT_FALSE(replaceOffered_);
  ASSERT_EQ(prompt_.alerts.size(), 1u);
  EXPECT_EQ(prompt_.alerts.front().title, "A folder named “a.dng” already exists in “target”.");
  for (const std::string& button : prompt_.alerts.front().buttons)
    EXPECT_EQ(button.find("Replace"), std::string::npos) << button;
  EXPECT_EQ(test_support::names_under(scratch_ / "target"), before);
  EXPECT_TRUE(fs::exists(raws[0]));
  EXPECT_TRUE(cellOf(raws[0]));
}

// A rename to a name longer than the file system takes says so, and leaves the image as it was.
TEST_F(FileCommandsWindowTest, ARenameWhoseNameIsTooLongSaysSo) {
  const auto raws = test_support::write_kit_raws(scratch_.path(), {"a.dng"});
  launch({raws[0].string()});
  ASSERT_TRUE(runUntil([&] { return cells().size() == 1u && window().isVisible(); }));
  prompt_.answers = {0};
  bool driven = false;
  QTimer::singleShot(0, [&] {
    QWidget* panel = QApplication::activeModalWidget();
    if (!panel || panel->objectName() != "renamePanel") return;
    panel->findChild<QComboBox*>("namePart1")->setEditText(QString(300, 'n'));
    for (const char* part : {"namePart2", "namePart3", "namePart4"})
      panel->findChild<QComboBox*>(part)->setEditText("");
    panel->findChild<QPushButton*>("renameButton")->click();
    driven = true;
  });
  menuItem("File", "Rename Selected Images…")->trigger();
  settle();
  ASSERT_TRUE(driven);
  ASSERT_EQ(prompt_.alerts.size(), 1u);
  EXPECT_EQ(prompt_.alerts.front().title, "Unable to rename image \"a.dng\".");
  EXPECT_EQ(prompt_.alerts.front().message, "The name is too long for the file system.");
  EXPECT_TRUE(fs::exists(raws[0]));
  EXPECT_EQ(cells().front()->fileURL(), raws[0]);
}

}  // namespace
