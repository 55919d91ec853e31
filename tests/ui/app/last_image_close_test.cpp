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
#include "tests/support/temp_file.h"
#include "tests/support/qt/main_queue_pump.h"
#include "tests/ui/app/window_application_fixture.h"
#include "ui/histogram/histogram_panel_link.h"
#include "ui/histogram/histogram_panel_window.h"
#include "ui/imagewindow/image_window.h"
#include "ui/jobqueue/job_queue_window.h"
#include "ui/jobqueue/job_row_view.h"
#include "ui/settingspanel/settings_window.h"

namespace {

namespace fs = std::filesystem;
using test_support::runUntil;
using test_support::settle;

constexpr int kDontSave = 1;     // the unsaved-settings question's second button
constexpr int kCancelClose = 2;  // and its third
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
    QStringList titles;
    for (const QAction* item : openRecentItems()) titles << item->text();
    return titles;
  }
  QAction* openRecentItem(const QString& title) {
    for (QAction* item : openRecentItems())
      if (item->text() == title) return item;
    ADD_FAILURE() << "no recent item " << title.toStdString();
    return nullptr;
  }
  QList<QAction*> openRecentItems() {
    auto* recent = window().findChild<QMenu*>("openRecentMenu");
    emit recent->aboutToShow();
    return recent->actions();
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

// With the queue paused, the only image is exported over its own file, then reopened from Open
// Recent and edited before the queue resumes. As the job is about to write over the file, the
// image is closed with the save question for its edit, and nothing shows the replaced pixels;
// kept open by Cancel, the image stays as it was over its unchanged file, and the export is
// written beside it, its row saying why.
TEST_F(LastImageCloseTest, AWaitingExportClosesTheImageReopenedFromTheFileItReplaces) {
  for (const int answer : {kDontSave, kCancelClose}) {
    const bool closes = answer == kDontSave;
    SCOPED_TRACE(closes ? "Don't Save" : "Cancel");
    const std::string name = closes ? "replaced.tif" : "kept.tif";
    const fs::path image = writeImage(name);
    const std::vector<uint8_t> originalBytes = test_support::read_file_bytes(image);
    openEdited(image);
    QVJobQueueWindowController& jobs = app_->jobQueueWindow();
    jobs.pauseResumeButton()->click();
    prompt_.answers = {export_panel::kReplaceButton, kDontSave};
    exportCurrent(image, "200");
    settle();
    ASSERT_TRUE(cells().empty());
    ASSERT_EQ(queue_->jobCount(), 1u);

    openRecentItem(QString::fromStdString(name))->trigger();
    ASSERT_TRUE(runUntil([&] { return cells().size() == 1u; }));
    const auto reopened = cells().front();
    ASSERT_TRUE(shows(reopened));
    typeIntoPanel("exposureText", kEditedExposure);
    ASSERT_TRUE(reopened->isDocumentEdited());

    prompt_.alerts.clear();
    prompt_.answers = {answer};
    jobs.pauseResumeButton()->click();
    ASSERT_TRUE(runUntil([&] { return queue_->jobCount() == 0; }));
    settle();
    EXPECT_EQ(alertMessages("Do you want to save your settings changes for image \"" + name +
                            "\" before closing?")
                  .size(),
              1u);
    EXPECT_FALSE(applicationEnded());
    const fs::path beside = scratch_ / (closes ? "replaced_2.tif" : "kept_2.tif");
    if (closes) {
      expectNoImageShown();
      EXPECT_NE(test_support::read_file_bytes(image), originalBytes);
      EXPECT_FALSE(fs::exists(beside));
      EXPECT_TRUE(runUntil([&] { return jobs.jobCount() == 0; }));
    } else {
      EXPECT_EQ(cells(), std::vector<std::shared_ptr<QVImageDocument>>{reopened});
      EXPECT_TRUE(shows(reopened));
      EXPECT_TRUE(reopened->isDocumentEdited());
      EXPECT_EQ(test_support::read_file_bytes(image), originalBytes);
      EXPECT_GT(fs::file_size(beside), originalBytes.size());  // developed at twice the size
      ASSERT_EQ(jobs.jobCount(), 1u);
      EXPECT_TRUE(jobs.rowView(jobs.core().rows().front().job)
                      ->statusText()
                      ->text()
                      .contains("Saved as “kept_2.tif”: “kept.tif” was kept open."))
          << jobs.rowView(jobs.core().rows().front().job)->statusText()->text().toStdString();
    }
    app_.reset();
  }
}

}  // namespace
