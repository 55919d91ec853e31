// The window's last image closed by a command (an export written over it, a move to the trash)
// or by the user's close of it: no quit begins on its own, and a window left open holds nothing
// of the closed image.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QStringList>

#include "app/exportpanel/export_panel.h"
#include "export/job_queue.h"
#include "tests/platform/imageio/standard_image_files.h"
#include "tests/support/qt/main_queue_pump.h"
#include "tests/ui/app/window_application_fixture.h"
#include "ui/histogram/histogram_panel_link.h"
#include "ui/histogram/histogram_panel_window.h"
#include "ui/imagewindow/image_window.h"
#include "ui/jobqueue/job_queue_window.h"
#include "ui/settingspanel/settings_window.h"

namespace {

namespace fs = std::filesystem;
using test_support::runUntil;
using test_support::settle;

constexpr int kDontSave = 1;     // the unsaved-settings question's second button
constexpr int kKeepJobs = 0;     // "No" to cancelling the jobs before quitting
constexpr int kMoveToTrash = 0;  // the trash question's first button
constexpr const char* kEditedExposure = "0.7";
constexpr const char* kEmptyTitle = "Ostravel Rezaruvav[*]";

class LastImageCloseTest : public app_test::WindowApplicationTest {
 protected:
  // A TIFF with a camera, so that the status bar has a camera line to lose.
  fs::path writeImage(const std::string& name) {
    const fs::path path = scratch_ / name;
    test_support::TiffOptions options;
    options.make = "Kamera";
    options.model = "K1";
    test_support::write_tiff(path, test_support::varied_image(64, 48, 3, 8), options);
    return path;
  }
  // The image is open, shown, counted in the histogram and edited in the settings panel.
  void openEdited(const fs::path& image) {
    launch({image.string()});
    ASSERT_TRUE(runUntil([&] { return cells().size() == 1u; }));
    ASSERT_TRUE(shows(cells().front()));
    app_->histogramPanel().panel().showPanel();
    ASSERT_TRUE(runUntil([&] { return !histogramField("pixelsText").isEmpty(); }));
    typeIntoPanel("exposureText", kEditedExposure);
    ASSERT_TRUE(window().isWindowModified());
    ASSERT_FALSE(cameraLine().isEmpty());
  }
  QString histogramField(const char* name) {
    return app_->histogramPanel().panel().field(name)->text();
  }
  // The status bar's texts but the export jobs' line.
  QString cameraLine() {
    QStringList texts;
    for (const QLabel* label : window().statusBar()->findChildren<QLabel*>())
      if (label != window().jobsLabel()) texts << label->text();
    return texts.join("").trimmed();
  }
  QString panelExposure() {
    return app_->settingsWindow().findChild<QLineEdit*>("exposureText")->text();
  }
  QStringList openRecentTitles() {
    auto* recent = window().findChild<QMenu*>("openRecentMenu");
    emit recent->aboutToShow();
    QStringList titles;
    for (const QAction* item : recent->actions()) titles << item->text();
    return titles;
  }
  bool askedToQuit() const {
    for (const PromptAlert& alert : prompt_.alerts)
      if (alert.title.find("jobs remaining") != std::string::npos) return true;
    return false;
  }
  // Nothing of the closed image is on show: not in the window, its title, status bar,
  // histogram or settings panel.
  void expectNoImageShown() {
    EXPECT_TRUE(cells().empty());
    EXPECT_FALSE(window().core().currentImageDocument());
    EXPECT_EQ(window().windowTitle().toStdString(), kEmptyTitle);
    EXPECT_FALSE(window().isWindowModified());
    EXPECT_EQ(window().countLabel()->text().toStdString(), "");
    EXPECT_EQ(cameraLine().toStdString(), "");
    EXPECT_TRUE(runUntil([&] { return histogramField("pixelsText").isEmpty(); }));
    EXPECT_NE(panelExposure().toDouble(), QString(kEditedExposure).toDouble());
  }
};

// Exporting the only image over its own file, or moving it to the trash, closes it and leaves
// the window open and empty, the application running with its queue; the file written over the
// image is listed under Open Recent to reopen.
TEST_F(LastImageCloseTest, ACommandThatClosesTheOnlyImageLeavesTheWindowOpenAndEmpty) {
  enum class Command { ExportOverItself, MoveToTrash };
  for (const Command command : {Command::ExportOverItself, Command::MoveToTrash}) {
    const bool exporting = command == Command::ExportOverItself;
    SCOPED_TRACE(exporting ? "export over itself" : "move to trash");
    const fs::path image = writeImage(exporting ? "exported.tif" : "trashed.tif");
    const auto imageBytes = fs::file_size(image);
    openEdited(image);
    QVJobQueueWindowController& jobs = app_->jobQueueWindow();
    jobs.pauseResumeButton()->click();  // the export waits in the queue while it is looked at

    prompt_.alerts.clear();
    if (exporting) {
      prompt_.answers = {export_panel::kReplaceButton, kDontSave};
      exportCurrent(image, "200");
    } else {
      prompt_.answers = {kMoveToTrash};
      menuItem("File", "Move Selected Images to Trash")->trigger();
    }
    settle();
    EXPECT_FALSE(askedToQuit());
    EXPECT_FALSE(applicationEnded());
    EXPECT_TRUE(window().isVisible());
    expectNoImageShown();
    EXPECT_EQ(queue_->jobCount(), exporting ? 1u : 0u);
    EXPECT_EQ(jobs.jobCount(), exporting ? 1u : 0u);

    jobs.pauseResumeButton()->click();
    if (exporting) {
      ASSERT_TRUE(runUntil([&] { return queue_->jobCount() == 0 && jobs.jobCount() == 0; }));
      EXPECT_GT(fs::file_size(image), imageBytes);  // developed at twice the size
      EXPECT_TRUE(openRecentTitles().contains("exported.tif")) << openRecentTitles().join(", ").toStdString();
    } else {
      EXPECT_FALSE(fs::exists(image));
    }
    EXPECT_FALSE(applicationEnded());
    app_.reset();
  }
}

// The user closes the only image, edited, while an export waits, and the window with it, then
// keeps the jobs: the quit is cancelled, and the window left open shows no image; the jobs
// question counts what the queue holds as it asks.
TEST_F(LastImageCloseTest, AWindowLeftOpenAfterACancelledQuitHoldsNoClosedImage) {
  openEdited(writeImage("shot.tif"));
  QVJobQueueWindowController& jobs = app_->jobQueueWindow();
  jobs.pauseResumeButton()->click();
  exportCurrent(scratch_ / "elsewhere.tif", "100");
  ASSERT_TRUE(runUntil([&] { return queue_->jobCount() == 1u; }));

  std::vector<std::string> countsHeld;
  prompt_.whileUp = [&] {
    const std::string& title = prompt_.alerts.back().title;
    if (title.find("jobs remaining") != std::string::npos)
      countsHeld.push_back("You have " + std::to_string(queue_->jobCount()) + " jobs");
  };
  prompt_.answers = {kDontSave, kKeepJobs};
  menuItem("Images", "Close Selected Images")->trigger();
  ASSERT_TRUE(runUntil([&] { return askedToQuit() && window().isVisible(); }));
  settle();
  EXPECT_FALSE(applicationEnded());
  expectNoImageShown();
  ASSERT_EQ(countsHeld.size(), 1u);
  EXPECT_EQ(prompt_.alerts.back().title.rfind(countsHeld.front(), 0), 0u)
      << prompt_.alerts.back().title;

  prompt_.whileUp = nullptr;
  jobs.pauseResumeButton()->click();
  ASSERT_TRUE(runUntil([&] { return queue_->jobCount() == 0; }));
  EXPECT_TRUE(fs::exists(scratch_ / "elsewhere.tif"));
}

}  // namespace
