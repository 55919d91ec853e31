// A quit called off at any of its questions, asked by the image window's close button or by
// Quit, leaves the application as it was: every image open with its edits, the settings panel on
// the current one, and files opening by every road. Images close only once the quit is certain.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/document/document_controller.h"
#include "export/job_queue.h"
#include "settings/qv_settings.h"
#include "tests/platform/imageio/standard_image_files.h"
#include "tests/support/qt/main_queue_pump.h"
#include "tests/ui/app/window_application_fixture.h"
#include "ui/app/instance_server.h"
#include "ui/imagewindow/image_window.h"
#include "ui/jobqueue/job_queue_window.h"
#include "ui/settingspanel/settings_window.h"

namespace {

namespace fs = std::filesystem;
using test_support::runUntil;
using test_support::settle;

// The buttons of the quit's questions, by their place.
constexpr int kAnswerKeepJobs = 0;       // "No" to cancelling the jobs before quitting
constexpr int kAnswerDontSave = 1;       // the edited images' question
constexpr int kAnswerCancelSave = 2;     // the edited images' question
constexpr int kAnswerSaveCustom = 0;     // "Save Changes..." on the custom settings question
constexpr int kAnswerCancelCustom = 2;   // the custom settings question
constexpr int kAnswerMoveToTrash = 0;    // the trash question
constexpr const char* kOwnExposure = "0.5";
constexpr const char* kImageExposure = "0.7";
// Opening a small image, or asking, takes a moment; what never comes fails here rather than hangs.
constexpr auto kOpenLimit = std::chrono::seconds(20);

// The image window's close button, or Quit: File ▸ Quit and Ctrl+Q are one action (the
// offscreen platform binds no key to it).
enum class Ask { CloseButton, Quit };
enum class CalledOffAt { Jobs, EditedImages, CustomSettings, PresetSheet };

bool titleHas(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

class CalledOffQuitTest : public app_test::WindowApplicationTest {
 protected:
  // A hand-over server of the test's own: no other program's answers.
  void SetUp() override {
    WindowApplicationTest::SetUp();
    fs::create_directories(scratch_ / "runtime");
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) previousRuntime_ = runtime;
    ::setenv("XDG_RUNTIME_DIR", (scratch_ / "runtime").c_str(), 1);
  }
  void TearDown() override {
    WindowApplicationTest::TearDown();
    if (previousRuntime_)
      ::setenv("XDG_RUNTIME_DIR", previousRuntime_->c_str(), 1);
    else
      ::unsetenv("XDG_RUNTIME_DIR");
  }

  fs::path writeImage(const std::string& name) {
    const fs::path path = scratch_ / name;
    test_support::write_tiff(path, test_support::varied_image(64, 48, 3, 8), {});
    return path;
  }
  // Two images open, `first` edited and current, while the panel's own settings, made with no
  // image on show, are custom ones no preset holds.
  void openWithCustomSettings(const fs::path& first, const fs::path& second) {
    launch({writeImage(first.stem().string() + "-seed.tif").string()});
    ASSERT_TRUE(runUntil([&] { return cells().size() == 1u; }));
    // Shown once the launch has ended: emptied before, the window would end the launch.
    ASSERT_TRUE(shows(cells().front()));
    prompt_.answers = {kAnswerMoveToTrash};
    menuItem("File", "Move Selected Images to Trash")->trigger();
    ASSERT_TRUE(runUntil([&] { return cells().empty(); }));
    typeIntoPanel("exposureText", kOwnExposure);
    app_->open({first.string(), second.string()});
    ASSERT_TRUE(runUntil([&] { return cells().size() == 2u; }));
    clickCell(cellOf(first));
    ASSERT_TRUE(shows(cellOf(first)));
    typeIntoPanel("exposureText", kImageExposure);
    ASSERT_TRUE(cellOf(first)->isDocumentEdited());
  }
  // Answers each question of the quit by its title: on until `at`, where the quit is called off
  // (none: on through every question).
  void answerTheQuit(std::optional<CalledOffAt> at) {
    prompt_.whileUp = [this, at] {
      const std::string& title = prompt_.alerts.back().title;
      if (titleHas(title, "jobs remaining")) {
        prompt_.answers = {kAnswerKeepJobs};
      } else if (titleHas(title, "unsaved settings changes")) {
        prompt_.answers = {at == CalledOffAt::EditedImages ? kAnswerCancelSave : kAnswerDontSave};
      } else if (titleHas(title, "unsaved custom settings")) {
        prompt_.answers = {at == CalledOffAt::CustomSettings ? kAnswerCancelCustom : kAnswerSaveCustom};
      }
    };
  }
  bool asked(const char* part) const {
    for (const PromptAlert& alert : prompt_.alerts)
      if (titleHas(alert.title, part)) return true;
    return false;
  }
  // Watches for the quit's save-preset sheet and hands it to `act`.
  void onPresetSheet(QTimer& watch, std::function<void(QDialog&)> act) {
    QObject::connect(&watch, &QTimer::timeout, [act = std::move(act)] {
      auto* sheet = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (sheet && sheet->objectName() == "savePresetPanel") act(*sheet);
    });
    watch.start(10);
  }
  void askToQuit(Ask ask) {
    if (ask == Ask::CloseButton) {
      window().close();
    } else {
      menuItem("File", "Quit")->trigger();
    }
  }
  QString panelExposure() {
    return app_->settingsWindow().findChild<QLineEdit*>("exposureText")->text();
  }
  // File ▸ Open…, its panel given the file's name.
  void openThroughPanel(const fs::path& file) {
    QAction* openItem = menuItem("File", "Open…");
    ASSERT_TRUE(openItem);
    bool driven = false;
    QTimer::singleShot(0, [&] {
      auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!panel) return;
      panel->setDirectory(QString::fromStdString(file.parent_path().string()));
      panel->findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(file.filename()));
      QTest::mouseClick(panel->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open),
                        Qt::LeftButton);
      driven = true;
    });
    openItem->trigger();
    ASSERT_TRUE(driven);
  }
  void openRecent(const fs::path& file) {
    auto* recent = window().findChild<QMenu*>("openRecentMenu");
    ASSERT_TRUE(recent);
    emit recent->aboutToShow();
    for (QAction* item : recent->actions()) {
      if (item->text().toStdString() == file.filename().string()) {
        item->trigger();
        return;
      }
    }
    ADD_FAILURE() << "Open Recent does not list " << file.filename();
  }
  bool opened(const fs::path& file) {
    return runUntil([&] { return cellOf(file) != nullptr; }, kOpenLimit);
  }

  std::optional<std::string> previousRuntime_;
};

TEST_F(CalledOffQuitTest, AQuitCalledOffLeavesEveryImageOpenAndFilesOpeningByEveryRoad) {
  struct Route {
    const char* name;
    Ask ask;
    CalledOffAt at;
  };
  const Route routes[] = {
      {"close button, jobs kept", Ask::CloseButton, CalledOffAt::Jobs},
      {"close button, edited images question cancelled", Ask::CloseButton,
       CalledOffAt::EditedImages},
      {"close button, custom settings question cancelled", Ask::CloseButton,
       CalledOffAt::CustomSettings},
      {"Quit, jobs kept", Ask::Quit, CalledOffAt::Jobs},
      {"Quit, edited images question cancelled", Ask::Quit, CalledOffAt::EditedImages},
      {"Quit, custom settings question cancelled", Ask::Quit, CalledOffAt::CustomSettings},
      {"Quit, preset sheet cancelled", Ask::Quit, CalledOffAt::PresetSheet},
      {"close button, preset sheet cancelled", Ask::CloseButton, CalledOffAt::PresetSheet},
  };
  int index = 0;
  for (const Route& route : routes) {
    SCOPED_TRACE(route.name);
    const std::string prefix = "r" + std::to_string(index++) + "-";
    const fs::path first = writeImage(prefix + "first.tif");
    const fs::path second = writeImage(prefix + "second.tif");
    const fs::path throughPanel = writeImage(prefix + "panel.tif");
    const fs::path recent = writeImage(prefix + "recent.tif");
    const fs::path handedOver = writeImage(prefix + "handed.tif");
    openWithCustomSettings(first, second);
    app_->documents().noteNewRecentDocumentURL(recent);
    QVJobQueueWindowController& jobs = app_->jobQueueWindow();
    if (route.at == CalledOffAt::Jobs) {
      jobs.pauseResumeButton()->click();
      exportCurrent(scratch_ / (prefix + "export.tif"), "100");
      ASSERT_TRUE(runUntil([&] { return queue_->jobCount() == 1u; }));
    }
    const std::vector<std::shared_ptr<QVImageDocument>> before = cells();
    const auto current = window().core().currentImageDocument();

    prompt_.alerts.clear();
    answerTheQuit(route.at);
    bool sheetCancelled = false;
    QTimer sheetWatch;
    onPresetSheet(sheetWatch, [&](QDialog& sheet) {
      sheetCancelled = true;
      sheet.reject();
    });
    askToQuit(route.ask);
    ASSERT_TRUE(runUntil([&] {
      switch (route.at) {
        case CalledOffAt::Jobs:
          return asked("jobs remaining");
        case CalledOffAt::EditedImages:
          return asked("unsaved settings changes");
        case CalledOffAt::CustomSettings:
          return asked("unsaved custom settings");
        case CalledOffAt::PresetSheet:
          return sheetCancelled;
      }
      return false;
    }, kOpenLimit));
    settle();
    prompt_.whileUp = nullptr;

    EXPECT_FALSE(applicationEnded());
    EXPECT_TRUE(window().isVisible());
    EXPECT_EQ(cells(), before);
    EXPECT_EQ(window().core().currentImageDocument(), current);
    EXPECT_TRUE(current->isDocumentEdited());
    EXPECT_EQ(panelExposure().toDouble(), QString(kImageExposure).toDouble());

    openThroughPanel(throughPanel);
    EXPECT_TRUE(opened(throughPanel)) << "File > Open";
    openRecent(recent);
    EXPECT_TRUE(opened(recent)) << "File > Open Recent";
    ASSERT_TRUE(handOverToRunningInstance({handedOver.string()}));
    EXPECT_TRUE(opened(handedOver)) << "a second launch";
    for (const auto& document : before)
      EXPECT_GE(window().core().strip().indexOf(document), 0) << document->fileURL()->string();
    EXPECT_TRUE(alertMessages("File Open Error").empty());

    if (route.at == CalledOffAt::Jobs) {
      jobs.pauseResumeButton()->click();
      ASSERT_TRUE(runUntil([&] { return queue_->jobCount() == 0; }));
    }
    EXPECT_FALSE(applicationEnded());
    app_.reset();
  }
}

// The quit's save-preset sheet saves the custom settings the question was about, not the edits of
// the image on show; the images stay open while it is up, and close once the preset is saved.
TEST_F(CalledOffQuitTest, TheQuitsPresetSheetSavesThePanelsOwnSettingsWithTheImagesStillOpen) {
  const fs::path first = writeImage("first.tif");
  openWithCustomSettings(first, writeImage("second.tif"));
  answerTheQuit(std::nullopt);
  size_t openWhileSheetUp = 0;
  QTimer sheetWatch;
  onPresetSheet(sheetWatch, [&](QDialog& sheet) {
    openWhileSheetUp = cells().size();
    sheet.findChild<QLineEdit*>("presetNameText")->setText("Quit Leftovers");
    QTest::mouseClick(sheet.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save),
                      Qt::LeftButton);
  });
  menuItem("File", "Quit")->trigger();
  bool ended = false;
  ASSERT_TRUE(runUntil([&] { return ended = ended || applicationEnded(); }));
  EXPECT_EQ(openWhileSheetUp, 2u);
  EXPECT_TRUE(cells().empty());

  std::optional<fs::path> preset;
  for (const auto& entry : fs::recursive_directory_iterator(scratch_ / "data"))
    if (entry.is_regular_file() && entry.path().stem() == "Quit Leftovers") preset = entry.path();
  ASSERT_TRUE(preset);
  const auto saved = QVSettings::initWithFileAtPath(*preset);
  ASSERT_TRUE(saved);
  EXPECT_FLOAT_EQ(saved->exposureCompensation(), QString(kOwnExposure).toFloat());
}

}  // namespace
