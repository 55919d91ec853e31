// The application as the program wires it, driven offscreen through its widgets: a folder with
// raws that do not decode, launches that open nothing, and an export in the job queue window.
#include "ui/app/window_application.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <random>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "app/base/display_transform.h"
#include "app/base/export_scale.h"
#include "app/base/openable_types.h"
#include "app/launch/app_services.h"
#include "app/settingspanel/settings_controller.h"
#include "export/job_queue.h"
#include "export/job_queue_item.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/user_defaults.h"
#include "settings/qv_settings.h"
#include "settings/settings_services.h"
#include "tests/app/kit_raws.h"
#include "tests/app/program_profiles.h"
#include "tests/app/scripted_prompt.h"
#include "tests/platform/imageio/standard_image_files.h"
#include "tests/support/qt/main_queue_pump.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_paths.h"
#include "ui/app/instance_server.h"
#include "ui/histogram/histogram_panel_window.h"
#include "ui/imagewindow/export_panel_dialog.h"
#include "ui/imagewindow/image_view.h"
#include "ui/imagewindow/image_window.h"
#include "ui/imagewindow/thumb_list_view.h"
#include "ui/jobqueue/job_queue_window.h"
#include "ui/jobqueue/job_row_view.h"
#include "ui/settingspanel/settings_window.h"

namespace {

namespace fs = std::filesystem;
using test_support::runUntil;
using test_support::settle;

constexpr uint64_t kCutDngBytes = 300000;
constexpr size_t kSoakOthers = 15;  // hostile files and cut copies tried after the real raws
constexpr unsigned kSoakSeed = 56;
constexpr int kSoakExportEvery = 6;  // one image in so many is exported

// The first `size` bytes of `from`, written to `to`.
void writeCutCopy(const fs::path& from, const fs::path& to, uint64_t size) {
  std::ifstream in(from, std::ios::binary);
  std::string bytes(size, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(in.gcount()));
  std::ofstream(to, std::ios::binary) << bytes;
}

class WindowApplicationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dispatch::MainQueue::shared().become_main_thread();
    ::setenv("XDG_CONFIG_HOME", test_support::process_config_dir().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (scratch_ / "data").c_str(), 1);
    ASSERT_EQ(app_test::make_program_services(scratch_ / "icc", program_), "");
    previousExport_ = ExportServices::shared();
    previousSettings_ = SettingsServices::shared();
    ExportServices::install(program_.exportServices);
    SettingsServices::install(
        std::make_shared<QVAppSettingsServices>(*program_.list, program_.profiles));
    queue_ = std::make_unique<QVJobQueue>(program_.exportServices->makeBatchProcessor());
  }
  void TearDown() override {
    app_.reset();
    queue_.reset();
    ExportServices::install(previousExport_);
    SettingsServices::install(previousSettings_);
  }

  void launch(const std::vector<std::string>& paths) {
    WindowApplication::Setup setup;
    setup.defaults = &defaults_;
    setup.prompt = &prompt_;
    setup.services = program_.exportServices;
    setup.profilesList = program_.list.get();
    setup.jobQueue = queue_.get();
    setup.display = std::make_shared<DisplayTransform>(nullptr);
    app_ = std::make_unique<WindowApplication>(std::move(setup));
    app_->openAtLaunch(paths);
  }

  QVImageWindowController& window() { return app_->window(); }
  const std::vector<std::shared_ptr<QVImageDocument>>& cells() {
    return window().core().strip().cells();
  }
  // Exports the current image through the export panel, scaled by `percent`, to `output`.
  void exportCurrent(const fs::path& output, const QString& percent) {
    window().doExport();
    QVExportPanel* panel = window().exportPanel();
    ASSERT_TRUE(panel);
    QComboBox* scaleTo = panel->popup("scaleToPopup");
    scaleTo->setCurrentIndex(scaleTo->findData(kScaleToPercentage));
    emit scaleTo->activated(scaleTo->currentIndex());
    QLineEdit* scale = panel->field("scalePercentText");
    scale->setText(percent);
    emit scale->textEdited(percent);
    panel->field("exportPath")->setText(QString::fromStdString(output.string()));
    QTest::mouseClick(panel->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok),
                      Qt::LeftButton);
  }
  std::shared_ptr<QVImageDocument> cellOf(const fs::path& file) {
    for (const auto& cell : cells())
      if (cell->fileURL() == file) return cell;
    return nullptr;
  }
  // A click on the image's thumbnail, as the user makes it current.
  void clickCell(const std::shared_ptr<QVImageDocument>& document) {
    const int64_t index = window().core().strip().indexOf(document);
    ASSERT_GE(index, 0);
    QVThumbListView* strip = window().thumbListView();
    QTest::mouseClick(strip, Qt::LeftButton, {}, strip->cellRect(index).center());
  }
  // The image is current and its render is shown.
  bool shows(const std::shared_ptr<QVImageDocument>& document) {
    return runUntil([&] {
      return window().core().currentImageDocument() == document &&
             window().core().frames().current().sourceFull != nullptr;
    });
  }
  std::vector<std::string> alertMessages(const std::string& title) const {
    std::vector<std::string> messages;
    for (const PromptAlert& alert : prompt_.alerts)
      if (alert.title == title) messages.push_back(alert.message);
    return messages;
  }
  QSlider* panelSlider(const char* name) {
    return app_->settingsWindow().findChild<QSlider*>(name);
  }

  test_support::ScratchDir scratch_;
  app_test::ProgramServices program_;
  foundation::UserDefaults defaults_{scratch_ / "defaults.plist"};
  app_test::ScriptedPrompt prompt_;
  std::unique_ptr<QVJobQueue> queue_;
  std::unique_ptr<WindowApplication> app_;
  std::shared_ptr<ExportServices> previousExport_;
  std::shared_ptr<SettingsServices> previousSettings_;
};

// Each raw that does not decode gives one alert naming it and why, then leaves the window; the
// good images stay open with their edits, and the application goes on.
TEST_F(WindowApplicationTest, RawsThatDoNotDecodeLeaveTheGoodImagesAndTheirEdits) {
  OR_REQUIRE_SAMPLE(chart, "colorchart.dng");
  OR_REQUIRE_SAMPLE(pruned, "Canon-R6-pruned.CR3");
  OR_REQUIRE_SAMPLE(phone, "IMG_1361.dng");
  const fs::path folder = scratch_ / "shoot";
  fs::create_directories(folder);
  const auto good = test_support::write_kit_raws(folder, {"a.dng", "b.dng"});
  writeCutCopy(chart, folder / "cut.dng", kCutDngBytes);
  fs::copy_file(pruned, folder / "Canon-R6-pruned.CR3");
  fs::copy_file(phone, folder / "IMG_1361.dng");
  launch({folder.string()});
  ASSERT_TRUE(runUntil(
      [&] { return cells().size() + alertMessages("Image Processor Error").size() >= 5; }));

  for (const char* name : {"cut.dng", "Canon-R6-pruned.CR3", "IMG_1361.dng"}) {
    SCOPED_TRACE(name);
    if (const auto broken = cellOf(folder / name)) clickCell(broken);
    ASSERT_TRUE(runUntil([&] { return !cellOf(folder / name); }));
  }
  const auto messages = alertMessages("Image Processor Error");
  ASSERT_EQ(messages.size(), 3u) << prompt_.asked.size();
  for (const char* name : {"cut.dng", "Canon-R6-pruned.CR3", "IMG_1361.dng"}) {
    const std::string named = "\"" + std::string(name) + "\": the file is truncated";
    EXPECT_EQ(
        std::count_if(messages.begin(), messages.end(),
                      [&](const std::string& m) { return m.find(named) != std::string::npos; }),
        1)
        << name;
  }

  // Edits of the first good image: a slider's key, then "50" typed into the contrast field
  // and Enter, one step that Ctrl+Z in the image window takes back and Ctrl+Shift+Z puts again.
  const auto first = cellOf(good[0]);
  ASSERT_TRUE(first);
  clickCell(first);
  ASSERT_TRUE(shows(first));
  QSlider* exposure = panelSlider("exposureSlider");
  ASSERT_TRUE(exposure);
  QTest::keyClick(exposure, Qt::Key_Up);
  const float edited = first->currentSettings()->exposureCompensation();
  EXPECT_GT(edited, 0.0f);
  auto* contrast = app_->settingsWindow().findChild<QLineEdit*>("contrastText");
  ASSERT_TRUE(contrast);
  contrast->setFocus();
  contrast->selectAll();
  QTest::keyClicks(contrast, "50");
  QTest::keyClick(contrast, Qt::Key_Return);
  EXPECT_EQ(first->currentSettings()->contrast(), 50);
  window().activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window(); }));
  QTest::keyClick(window().imageView(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(first->currentSettings()->contrast(), 0);
  EXPECT_EQ(first->currentSettings()->exposureCompensation(), edited);
  QTest::keyClick(window().imageView(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(first->currentSettings()->contrast(), 50);
  const auto second = cellOf(good[1]);
  clickCell(second);
  ASSERT_TRUE(shows(second));
  clickCell(first);
  ASSERT_TRUE(shows(first));

  EXPECT_EQ(cells().size(), 2u);
  EXPECT_EQ(first->currentSettings()->exposureCompensation(), edited);
  EXPECT_EQ(first->currentSettings()->contrast(), 50);
  EXPECT_TRUE(window().isVisible());
  EXPECT_TRUE(app_->instanceServer());
  EXPECT_EQ(app_->life().exitStatus(), WindowLife::kClosedByUser);
  EXPECT_EQ(alertMessages("Image Processor Error").size(), 3u);
}

// Files dropped on the window open there; a drag without file names is refused.
TEST_F(WindowApplicationTest, FilesDroppedOnTheWindowOpen) {
  const auto raws = test_support::write_kit_raws(scratch_.path(), {"a.dng", "b.dng"});
  launch({raws[0].string()});
  ASSERT_TRUE(runUntil([&] { return cells().size() == 1u; }));
  QMimeData text;
  text.setText("b.dng");
  QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, {});
  QApplication::sendEvent(&window(), &refused);
  EXPECT_FALSE(refused.isAccepted());

  QMimeData files;
  files.setUrls({QUrl::fromLocalFile(QString::fromStdString(raws[1].string()))});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &files, Qt::LeftButton, {});
  QApplication::sendEvent(&window(), &enter);
  ASSERT_TRUE(enter.isAccepted());
  EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &files, Qt::LeftButton, {});
  QApplication::sendEvent(&window(), &drop);
  EXPECT_TRUE(drop.isAccepted());
  ASSERT_TRUE(runUntil([&] { return cells().size() == 2u; }));
  EXPECT_TRUE(shows(cellOf(raws[1])));
}

// "Open raw images only" ticked in the open panel holds for the open it confirms, and unticked
// again for the next one, with no restart between.
TEST_F(WindowApplicationTest, OptionsChangedInTheOpenPanelApplyToTheNextOpen) {
  const auto raws = test_support::write_kit_raws(scratch_.path(), {"a.dng", "c.dng"});
  test_support::write_png(
      scratch_ / "print.png",
      test_support::make_sample_image(8, 8, 3, 8, false,
                                      [](uint32_t, uint32_t, uint32_t) { return 128.0; }));
  launch({raws[0].string()});
  ASSERT_TRUE(runUntil([&] { return cells().size() == 1u; }));
  QAction* openItem = nullptr;
  for (QAction* item : window().findChildren<QAction*>())
    if (item->text() == "&Open…") openItem = item;
  ASSERT_TRUE(openItem);
  // The names typed as a user types them; a request opens its files in that order.
  const auto openThroughPanel = [&](bool rawOnly, const QString& names) {
    bool driven = false;
    QTimer::singleShot(0, [&] {
      auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!panel) return;
      panel->findChild<QCheckBox*>("loadRawImagesOnlyButton")->setChecked(rawOnly);
      panel->setDirectory(QString::fromStdString(scratch_.path().string()));
      panel->findChild<QLineEdit*>("fileNameEdit")->setText(names);
      QTest::mouseClick(panel->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open),
                        Qt::LeftButton);
      driven = true;
    });
    openItem->trigger();
    return driven;
  };
  ASSERT_TRUE(openThroughPanel(true, "\"print.png\" \"c.dng\""));
  ASSERT_TRUE(runUntil([&] { return cellOf(raws[1]) != nullptr; }));
  EXPECT_EQ(cells().size(), 2u);
  EXPECT_TRUE(defaults_.bool_for_key("LoadRawImagesOnly"));
  ASSERT_TRUE(openThroughPanel(false, "print.png"));
  ASSERT_TRUE(runUntil([&] { return cells().size() == 3u; }));
  EXPECT_TRUE(cellOf(scratch_ / "print.png"));
  EXPECT_TRUE(alertMessages("File Open Error").empty());
}

// File ▸ Open Recent lists the files opened by themselves, newest first, and opens the one
// chosen.
TEST_F(WindowApplicationTest, OpenRecentListsTheFilesOpenedAndOpensOne) {
  const auto raws = test_support::write_kit_raws(scratch_.path(), {"a.dng", "b.dng"});
  launch({raws[0].string()});
  ASSERT_TRUE(runUntil([&] { return cells().size() == 1u; }));
  app_->open({raws[1].string()});
  ASSERT_TRUE(runUntil([&] { return cells().size() == 2u; }));
  ASSERT_TRUE(shows(cellOf(raws[1])));
  auto* recent = window().findChild<QMenu*>("openRecentMenu");
  ASSERT_TRUE(recent);
  emit recent->aboutToShow();
  QStringList titles;
  for (QAction* item : recent->actions()) titles << item->text();
  EXPECT_EQ(titles, (QStringList{"b.dng", "a.dng", "", "Clear Menu"}));
  recent->actions()[1]->trigger();
  EXPECT_TRUE(shows(cellOf(raws[0])));
  EXPECT_EQ(cells().size(), 2u);
}

// A launch that gives no image says why, takes no later launch and ends with a failure.
TEST_F(WindowApplicationTest, ALaunchThatOpensNothingSaysWhyAndEnds) {
  fs::create_directories(scratch_ / "empty");
  launch({(scratch_ / "missing.dng").string(), (scratch_ / "empty").string()});
  ASSERT_TRUE(runUntil([&] { return !alertMessages("No Images to Open").empty(); }));
  EXPECT_EQ(alertMessages("No Images to Open")[0],
            (scratch_ / "missing.dng").string() + ": no such file or folder\n" +
                (scratch_ / "empty").string() +
                ": no image files in this folder\n\nThe application will now quit.");
  EXPECT_FALSE(window().isVisible());
  EXPECT_FALSE(app_->instanceServer());
  EXPECT_EQ(app_->life().exitStatus(), WindowLife::kNothingToShow);
}

// The only image does not decode: after its alert the window closes, and the application ends
// with the reason.
TEST_F(WindowApplicationTest, ALaunchWhoseOnlyImageFailsEndsWithTheReason) {
  OR_REQUIRE_SAMPLE(chart, "colorchart.dng");
  writeCutCopy(chart, scratch_ / "cut.dng", kCutDngBytes);
  launch({(scratch_ / "cut.dng").string()});
  ASSERT_TRUE(runUntil([&] { return !alertMessages("Image Processor Error").empty(); }));
  ASSERT_TRUE(runUntil([&] { return !window().isVisible(); }));
  EXPECT_TRUE(cells().empty());
  EXPECT_EQ(app_->life().exitStatus(), WindowLife::kNothingToShow);
  EXPECT_NE(app_->life().exitMessage().find("no image left to show"), std::string::npos);
  EXPECT_NE(app_->life().exitMessage().find("\"cut.dng\": the file is truncated"),
            std::string::npos);
}

// An export from the image window runs in the job queue window, its progress in its row and
// in the image window's status bar, and the row's Stop button cancels it.
TEST_F(WindowApplicationTest, TheJobQueueWindowShowsARunningExportAndStopsIt) {
  const auto raws = test_support::write_kit_raws(scratch_.path(), {"large.dng"}, 1600, 1200);
  launch({raws[0].string()});
  ASSERT_TRUE(runUntil([&] { return cells().size() == 1; }));
  ASSERT_TRUE(shows(cells()[0]));
  QVJobQueueWindowController& jobs = app_->jobQueueWindow();
  EXPECT_FALSE(window().jobsLabel()->isVisible());

  const fs::path output = scratch_ / "large-export.tif";
  exportCurrent(output, "400");
  ASSERT_TRUE(runUntil([&] { return jobs.jobCount() == 1; }));
  const std::shared_ptr<QVJobQueueItem> job = jobs.core().rows().front().job;
  QVJobRowView* row = jobs.rowView(job);
  ASSERT_TRUE(row);
  EXPECT_TRUE(jobs.isVisible());
  EXPECT_EQ(jobs.totalJobsText()->text(), "Total jobs: 1");
  EXPECT_TRUE(jobs.cancelButton()->isEnabled());

  // Running: the row and the status bar show how far it is.
  ASSERT_TRUE(runUntil([&] { return !row->statusText()->text().isEmpty(); }));
  EXPECT_TRUE(window().jobsLabel()->isVisible());
  const std::string line = window().jobsLabel()->text().toStdString();
  EXPECT_EQ(line.rfind("large-export.tif: " + row->statusText()->text().toStdString(), 0), 0u)
      << line;
  EXPECT_NE(line.find("(Total jobs: 1)"), std::string::npos) << line;

  QTest::mouseClick(row->stopButton(), Qt::LeftButton);
  ASSERT_TRUE(runUntil([&] { return queue_->jobCount() == 0; }));
  settle();
  EXPECT_EQ(jobs.jobCount(), 0u);
  EXPECT_EQ(jobs.totalJobsText()->text(), "Total jobs: 0");
  EXPECT_FALSE(jobs.cancelButton()->isEnabled());
  EXPECT_FALSE(window().jobsLabel()->isVisible());
  EXPECT_FALSE(fs::exists(output));
}

// A job the batch window makes from the selected image is listed in the job queue window, and
// its row goes once the worker has written it.
TEST_F(WindowApplicationTest, ABatchJobsRowGoesOnceItIsWritten) {
  const auto raws = test_support::write_kit_raws(scratch_.path(), {"a.dng"});
  launch({raws[0].string()});
  ASSERT_TRUE(runUntil([&] { return cells().size() == 1; }));
  ASSERT_TRUE(shows(cells()[0]));
  QVJobQueueWindowController& jobs = app_->jobQueueWindow();
  jobs.pauseResumeButton()->click();  // the job waits until it has been seen
  QAction* batchSelected = nullptr;
  for (QAction* item : window().findChild<QMenu*>("imagesMenu")->actions())
    if (item->text() == "Batch Process Selected Images") batchSelected = item;
  ASSERT_TRUE(batchSelected);
  batchSelected->trigger();
  ASSERT_TRUE(runUntil([&] { return jobs.jobCount() == 1; }));
  jobs.pauseResumeButton()->click();
  ASSERT_TRUE(runUntil([&] { return queue_->jobCount() == 0; }));
  ASSERT_TRUE(runUntil([&] { return jobs.jobCount() == 0; }))
      << jobs.core().rows().front().job->statusRow().statusText;
}

// The Window menu lists the panels in their order, each item titled for what it does next:
// the settings panel opened with the first image, and the histogram shows from its item.
TEST_F(WindowApplicationTest, TheWindowMenuShowsAndHidesEachPanel) {
  const auto raws = test_support::write_kit_raws(scratch_.path(), {"a.dng"});
  launch({raws[0].string()});
  ASSERT_TRUE(runUntil([&] { return cells().size() == 1 && window().isVisible(); }));
  ASSERT_TRUE(runUntil([&] { return app_->settingsWindow().isVisible(); }));
  QMenu* windowMenu = nullptr;
  for (QAction* menu : window().menuBar()->actions())
    if (menu->text() == "Window") windowMenu = menu->menu();
  ASSERT_TRUE(windowMenu);
  const QList<QAction*> items = windowMenu->actions();
  const char* const panels[] = {"Info", "Settings", "Histogram", "Job Queue", "Batch Window"};
  ASSERT_EQ(items.size(), qsizetype(std::size(panels)));
  for (qsizetype i = 0; i < items.size(); ++i)
    EXPECT_TRUE(items[i]->text().endsWith(panels[i])) << items[i]->text().toStdString();
  EXPECT_EQ(items[1]->text(), "Hide Settings");

  items[1]->trigger();
  EXPECT_FALSE(app_->settingsWindow().isVisible());
  EXPECT_EQ(items[1]->text(), "Show Settings");
  QWidget& histogram = app_->histogramPanel().panel();
  const bool histogramShown = histogram.isVisible();
  items[2]->trigger();
  settle();
  EXPECT_NE(histogram.isVisible(), histogramShown);
  EXPECT_EQ(items[2]->text(), histogramShown ? "Show Histogram" : "Hide Histogram");
}

// The image window, its panels and the job queue window come back where the user left them.
TEST_F(WindowApplicationTest, WindowFramesAreKeptForTheNextLaunch) {
  const auto raws = test_support::write_kit_raws(scratch_.path(), {"a.dng"});
  launch({raws[0].string()});
  ASSERT_TRUE(runUntil([&] { return cells().size() == 1 && window().isVisible(); }));
  QWidget* settings = &app_->settingsWindow();
  ASSERT_TRUE(runUntil([&] { return settings->isVisible(); }));
  QWidget& jobs = app_->jobQueueWindow();
  jobs.show();
  settle();
  // The settings panel keeps its own size; it moves.
  const QRect windowFrame(30, 40, 640, 420), settingsFrame(QPoint(100, 0), settings->size()),
      jobsFrame(120, 200, 380, 260);
  window().setGeometry(windowFrame);
  settings->setGeometry(settingsFrame);
  jobs.setGeometry(jobsFrame);
  settle();
  app_.reset();
  settle();

  launch({raws[0].string()});
  ASSERT_TRUE(runUntil([&] { return cells().size() == 1 && window().isVisible(); }));
  settle();
  EXPECT_EQ(window().geometry(), windowFrame);
  // The panel takes its own height again when it lays out its panes.
  EXPECT_EQ(app_->settingsWindow().geometry().x(), settingsFrame.x());
  EXPECT_NEAR(app_->settingsWindow().geometry().y(), settingsFrame.y(), 4);
  EXPECT_EQ(app_->jobQueueWindow().geometry(), jobsFrame);
}

// Many files one after another, as a user goes through a card: real raws, hostile files and
// cut copies, each edited at random and some exported. Nothing crashes or leaks, each failure
// is reported once, and the window keeps the image it had from the start.
class WindowSoakTest : public WindowApplicationTest {
 protected:
  // Copies of the openable files of the samples, because the edits are saved beside the files
  // they are made on: every real raw whole, in name order, and then the hostile corpus and cut
  // copies of every file in a shuffled order, of which the first kSoakOthers. So a sample added
  // to the folder never pushes a real raw out of the run.
  std::vector<fs::path> soakFiles(std::mt19937& random) {
    const std::vector<fs::path> real = copies({"", "camera"});
    std::vector<fs::path> others = copies({"hostile"});
    const fs::path cuts = scratch_ / "cut";
    fs::create_directories(cuts);
    const size_t whole = others.size();
    for (size_t i = 0; i < real.size() + whole; ++i) {
      const fs::path& file = i < real.size() ? real[i] : others[i - real.size()];
      const uintmax_t size = fs::file_size(file);
      if (size < 4096) continue;
      const fs::path copy = cuts / ("cut-" + file.filename().string());
      writeCutCopy(file, copy, size / 2);
      others.push_back(copy);
    }
    std::shuffle(others.begin(), others.end(), random);
    others.resize(std::min(others.size(), kSoakOthers));
    std::vector<fs::path> files = real;
    files.insert(files.end(), others.begin(), others.end());
    return files;
  }
  // Copies of the openable files of the samples' `folders`, in name order.
  std::vector<fs::path> copies(std::initializer_list<const char*> folders) {
    std::vector<fs::path> files;
    const fs::path samples = test_support::samples_dir();
    const fs::path whole = scratch_ / "whole";
    fs::create_directories(whole);
    for (const char* folder : folders) {
      std::error_code ec;
      for (const auto& entry : fs::directory_iterator(samples / folder, ec)) {
        if (!entry.is_regular_file() || !isOpenableFile(entry.path())) continue;
        const std::string prefix = *folder ? std::string(folder) + "-" : std::string();
        const fs::path copy = whole / (prefix + entry.path().filename().string());
        fs::copy_file(entry.path(), copy);
        files.push_back(copy);
      }
    }
    std::sort(files.begin(), files.end());
    return files;
  }
  // The image's own outcome: shown, or closed after its alert; false on time-out.
  bool openAndShow(const fs::path& file, size_t openErrors) {
    app_->open({file.string()});
    if (!runUntil(
            [&] { return cellOf(file) || alertMessages("File Open Error").size() > openErrors; },
            std::chrono::seconds(30)))
      return false;
    const auto cell = cellOf(file);
    if (!cell) return true;
    clickCell(cell);
    return runUntil(
        [&] {
          return !cellOf(file) || (window().core().currentImageDocument() == cell &&
                                   window().core().frames().current().sourceFull != nullptr);
        },
        std::chrono::seconds(60));
  }
};

TEST_F(WindowSoakTest, RealRawsThenHostileFilesOneAfterAnotherWithEditsAndExports) {
  OR_REQUIRE_SAMPLE(hostile, "hostile");
  std::mt19937 random(kSoakSeed);
  const std::vector<fs::path> files = soakFiles(random);
  const auto anchor = test_support::write_kit_raws(scratch_.path(), {"anchor.dng"});
  launch({anchor[0].string()});
  ASSERT_TRUE(runUntil([&] { return cells().size() == 1; }));
  std::vector<QSlider*> sliders;
  for (QSlider* slider : app_->settingsWindow().findChildren<QSlider*>())
    if (slider->isEnabled()) sliders.push_back(slider);
  ASSERT_FALSE(sliders.empty());

  int shown = 0;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    ASSERT_TRUE(openAndShow(file, alertMessages("File Open Error").size()));
    const auto cell = cellOf(file);
    if (!cell) continue;
    for (int edit = 0; edit < 3; ++edit) {
      QSlider* slider = sliders[random() % sliders.size()];
      slider->setValue(std::uniform_int_distribution(slider->minimum(), slider->maximum())(random));
      settle();
    }
    if (cellOf(file) && ++shown % kSoakExportEvery == 0) {
      exportCurrent(scratch_ / ("export-" + file.stem().string() + ".tif"), "25");
      ASSERT_TRUE(runUntil([&] { return queue_->jobCount() == 0; }, std::chrono::seconds(60)));
    }
    if (cellOf(file)) window().core().strip().closeImageDocument(cell, prompt_);
    settle();
  }

  // Some images showed and at least one was exported.
  EXPECT_GE(shown, kSoakExportEvery);
  // One alert per image that did not load, each naming its file.
  const auto failures = alertMessages("Image Processor Error");
  for (const std::string& message : failures)
    EXPECT_EQ(std::count(failures.begin(), failures.end(), message), 1) << message;
  EXPECT_TRUE(cellOf(anchor[0]));
  EXPECT_TRUE(window().isVisible());
  EXPECT_EQ(app_->life().exitStatus(), WindowLife::kClosedByUser);
}

}  // namespace
