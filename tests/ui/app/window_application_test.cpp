// The application as the program wires it, driven offscreen through its widgets: a folder with
// raws that do not decode, launches that open nothing, and an export in the job queue window.
#include "ui/app/window_application.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <random>
#include <string>

#include <QAction>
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
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include "app/base/display_transform.h"
#include "app/base/export_scale.h"
#include "app/base/openable_types.h"
#include "app/histogram/histogram_panel.h"
#include "app/document/file_opener.h"
#include "app/launch/app_services.h"
#include "app/settingspanel/settings_controller.h"
#include "engine/develop_memory.h"
#include "export/job_queue.h"
#include "export/job_queue_item.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/machine_memory.h"
#include "platform/foundation/property_list.h"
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
#include "tests/ui/app/window_application_fixture.h"
#include "ui/app/instance_server.h"
#include "ui/batch/batch_window.h"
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

using app_test::WindowApplicationTest;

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

// An edited image's settings are saved by Ctrl+S in the image window and by the Settings menu's
// item, whether or not the image had saved settings; a later edit reverts from the same menu.
TEST_F(WindowApplicationTest, AnEditedImagesSettingsAreSavedByTheKeyAndTheMenu) {
  const auto raws = test_support::write_kit_raws(scratch_.path(), {"a.dng", "b.dng"});
  launch({raws[0].string(), raws[1].string()});
  ASSERT_TRUE(runUntil([&] { return cells().size() == 2u; }));
  for (const bool byKey : {true, false}) {
    SCOPED_TRACE(byKey ? "Ctrl+S" : "menu");
    const auto document = cellOf(raws[byKey ? 0 : 1]);
    ASSERT_TRUE(document);
    clickCell(document);
    ASSERT_TRUE(shows(document));
    const fs::path sidecar = document->fileURL()->string() + ".kwsf";
    typeIntoPanel("exposureText", "0.7");
    ASSERT_FLOAT_EQ(document->currentSettings()->exposureCompensation(), 0.7f);
    ASSERT_TRUE(document->isDocumentEdited());
    EXPECT_TRUE(window().isWindowModified());
    QAction* save = menuItem("Settings", "Save Image Settings");
    ASSERT_TRUE(save);
    EXPECT_TRUE(save->isEnabled());
    EXPECT_EQ(save->shortcut(), QKeySequence("Ctrl+S"));
    // Nothing saved yet, so nothing to go back to.
    EXPECT_FALSE(menuItem("Settings", "Revert to Saved Image Settings")->isEnabled());
    if (byKey) {
      window().activateWindow();
      ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window(); }));
      QTest::keyClick(window().imageView(), Qt::Key_S, Qt::ControlModifier);
    } else {
      save->trigger();
    }
    ASSERT_TRUE(fs::exists(sidecar));
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_FALSE(window().isWindowModified());

    typeIntoPanel("exposureText", "-1.5");
    ASSERT_TRUE(document->isDocumentEdited());
    QAction* revert = menuItem("Settings", "Revert to Saved Image Settings");
    ASSERT_TRUE(revert->isEnabled());
    revert->trigger();
    EXPECT_FLOAT_EQ(document->currentSettings()->exposureCompensation(), 0.7f);
    EXPECT_FALSE(document->isDocumentEdited());
  }
}

// The RAW Processing popup lists the methods of the raw's sensor and shows the one its settings
// develop with, before and after the user picks another.
TEST_F(WindowApplicationTest, TheDemosaicPopupListsTheRawsMethods) {
  const auto raws = test_support::write_kit_raws(scratch_.path(), {"a.dng"});
  launch({raws[0].string()});
  ASSERT_TRUE(runUntil([&] { return cells().size() == 1u; }));
  const auto document = cells()[0];
  ASSERT_TRUE(shows(document));
  auto* popup = app_->settingsWindow().findChild<QComboBox*>("demosaicTypePopup");
  ASSERT_TRUE(popup);
  ASSERT_EQ(document->currentSettings()->demosaicType(), 0);  // the camera's default method
  EXPECT_EQ(popup->count(), 32);  // the Bayer methods with their separators
  EXPECT_EQ(popup->currentText(), "HiFi 26.5");
  const int smooth = popup->findText("v3 Smooth");
  ASSERT_GE(smooth, 0);
  popup->setCurrentIndex(smooth);
  emit popup->activated(smooth);
  EXPECT_EQ(document->currentSettings()->demosaicType(), 320);
  settle();
  EXPECT_EQ(popup->currentText(), "v3 Smooth");
  EXPECT_EQ(popup->count(), 32);
}

// After the alert for an image that does not decode, the image that takes its place in the
// strip is current, not the strip's first one.
TEST_F(WindowApplicationTest, AnImageThatFailsLeavesItsNeighbourCurrent) {
  OR_REQUIRE_SAMPLE(chart, "colorchart.dng");
  struct Case {
    std::vector<std::string> good;
    const char* broken;
    const char* then;
  };
  const Case cases[] = {
      {{"a.dng", "c.dng", "d.dng"}, "b.dng", "c.dng"},
      {{"a.dng", "b.dng"}, "c.dng", "b.dng"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.broken);
    const fs::path folder = scratch_ / ("shoot-" + std::string(c.broken));
    fs::create_directories(folder);
    test_support::write_kit_raws(folder, c.good);
    writeCutCopy(chart, folder / c.broken, kCutDngBytes);
    const size_t alerts = alertMessages("Image Processor Error").size();
    launch({folder.string()});
    ASSERT_TRUE(runUntil([&] { return cells().size() == c.good.size() + 1; }));
    ASSERT_TRUE(shows(cellOf(folder / "a.dng")));
    clickCell(cellOf(folder / c.broken));
    ASSERT_TRUE(runUntil([&] { return !cellOf(folder / c.broken); }));
    EXPECT_EQ(alertMessages("Image Processor Error").size(), alerts + 1);
    ASSERT_EQ(window().core().currentImageDocument(), cellOf(folder / c.then));
    EXPECT_TRUE(shows(cellOf(folder / c.then)));
    EXPECT_EQ(window().core().strip().selectedDocuments(),
              std::vector<std::shared_ptr<QVImageDocument>>{cellOf(folder / c.then)});
    app_.reset();
  }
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

  dropOnWindow({raws[1]});
  ASSERT_TRUE(runUntil([&] { return cells().size() == 2u; }));
  EXPECT_TRUE(shows(cellOf(raws[1])));
}

// An image whose develop needs more memory than the machine has is refused with both sizes
// before its frame is allocated; the edited image beside it stays open with its edit.
TEST_F(WindowApplicationTest, AnImageBeyondTheMachinesMemoryLeavesTheEditedImageAsItWas) {
  const auto raws = test_support::write_kit_raws(scratch_.path(), {"a.dng"});
  const fs::path large =
      test_support::write_kit_raws(scratch_.path(), {"large.dng"}, 4000, 3000)[0];
  // A machine that holds the small image's develop, not the 12-megapixel one's.
  const uint64_t machine = kDevelopProgramBytes + (uint64_t{100} << 20);
  const foundation::ScopedMemoryCeiling small({machine, foundation::MemoryBound::kPhysical});
  launch({raws[0].string()});
  ASSERT_TRUE(runUntil([&] { return cells().size() == 1u; }));
  const auto edited = cells()[0];
  ASSERT_TRUE(shows(edited));
  QTest::keyClick(panelSlider("exposureSlider"), Qt::Key_Up);
  const float exposure = edited->currentSettings()->exposureCompensation();
  ASSERT_GT(exposure, 0.0f);

  dropOnWindow({large});
  ASSERT_TRUE(runUntil([&] { return !alertMessages("Image Processor Error").empty(); }));
  ASSERT_TRUE(runUntil([&] { return !cellOf(large); }));
  const auto messages = alertMessages("Image Processor Error");
  ASSERT_EQ(messages.size(), 1u);
  const std::string reason = "\"large.dng\": the image needs about ";
  const std::string ceiling =
      " MB to develop, more than the " + std::to_string(machine >> 20) + " MB of this computer.";
  EXPECT_NE(messages[0].find(reason), std::string::npos) << messages[0];
  EXPECT_NE(messages[0].find(ceiling), std::string::npos) << messages[0];

  ASSERT_EQ(cells().size(), 1u);
  EXPECT_TRUE(shows(edited));
  EXPECT_EQ(edited->currentSettings()->exposureCompensation(), exposure);
  window().activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window(); }));
  QTest::keyClick(window().imageView(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(edited->currentSettings()->exposureCompensation(), 0.0f);
  EXPECT_TRUE(window().isVisible());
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

// Open Recent leaves out a folder that opened nothing, and names two folders of one name apart
// by the folder each lies in; each entry's tooltip is its path.
TEST_F(WindowApplicationTest, OpenRecentNamesFoldersApartAndLeavesOutThoseThatOpenNothing) {
  const fs::path one = scratch_ / "one" / "photos", two = scratch_ / "two" / "photos",
                 notes = scratch_ / "notes";
  for (const fs::path& folder : {one, two, notes}) fs::create_directories(folder);
  std::ofstream(notes / "x.CR2") << "not a raw file";
  const auto start = test_support::write_kit_raws(scratch_.path(), {"start.dng"});
  test_support::write_kit_raws(one, {"a.dng"});
  test_support::write_kit_raws(two, {"b.dng"});
  launch({start[0].string()});
  ASSERT_TRUE(runUntil([&] { return cells().size() == 1u; }));
  app_->open({one.string()});
  ASSERT_TRUE(runUntil([&] { return cells().size() == 2u; }));
  app_->open({notes.string()});
  ASSERT_TRUE(runUntil([&] { return !alertMessages("File Open Error").empty(); }));
  app_->open({two.string() + "/"});
  ASSERT_TRUE(runUntil([&] { return cells().size() == 3u; }));

  auto* recent = window().findChild<QMenu*>("openRecentMenu");
  ASSERT_TRUE(recent);
  emit recent->aboutToShow();
  QStringList titles, tips;
  for (QAction* item : recent->actions()) {
    titles << item->text();
    tips << item->toolTip();
  }
  EXPECT_EQ(titles, (QStringList{"photos — two", "photos — one", "start.dng", "", "Clear Menu"}))
      << titles.join("|").toStdString();
  EXPECT_EQ(tips.mid(0, 3), (QStringList{QString::fromStdString(two.string()),
                                         QString::fromStdString(one.string()),
                                         QString::fromStdString(start[0].string())}))
      << tips.join("|").toStdString();
}

// A folder's files that do not open are named in its one alert: a QuickTake file among those
// whose format is not supported, a text file named as a raw among those that are no raw.
TEST_F(WindowApplicationTest, AFolderOpenNamesEveryFileThatDoesNotOpenAndWhy) {
  const fs::path folder = scratch_ / "card";
  fs::create_directories(folder);
  test_support::write_kit_raws(folder, {"a.dng"});
  std::ofstream(folder / "old.QTK") << "qktk";
  std::ofstream(folder / "x.CR2") << "not a raw file";
  launch({folder.string()});
  ASSERT_TRUE(runUntil([&] { return !alertMessages("File Open Error").empty(); }));
  settle();
  EXPECT_EQ(cells().size(), 1u);
  EXPECT_EQ(alertMessages("File Open Error"),
            std::vector<std::string>{
                "Unable to open files:\nold.QTK\n\nThese image formats or camera models may not "
                "yet be supported.\n\nUnable to open files:\nx.CR2\n\nThese files are not "
                "camera raw files."});
}

// A real raw cut short is a camera raw all the same: the alert does not call it something else.
TEST_F(WindowApplicationTest, ARawCutShortIsNotCalledNoCameraRaw) {
  const fs::path sample = test_support::samples_dir() / "camera" / "canon_powershot_s40.crw";
  if (!fs::exists(sample)) GTEST_SKIP() << "no " << sample;
  const fs::path folder = scratch_ / "card";
  fs::create_directories(folder);
  test_support::write_kit_raws(folder, {"a.dng"});
  std::ifstream in(sample, std::ios::binary);
  std::string head(300000, '\0');
  in.read(head.data(), std::streamsize(head.size()));
  std::ofstream(folder / "cut.crw", std::ios::binary) << head;
  launch({folder.string()});
  ASSERT_TRUE(runUntil([&] { return !alertMessages("File Open Error").empty(); }));
  settle();
  EXPECT_EQ(alertMessages("File Open Error"),
            std::vector<std::string>{"Unable to open files:\ncut.crw\n\nThese image formats or "
                                     "camera models may not yet be supported."});
}

// One folder opened twice at once, each open's alert up while the other goes on: every image
// is open once, and each alert names the file that is no image.
TEST_F(WindowApplicationTest, OneFolderOpenedTwiceAtOnceOpensEachImageOnce) {
  const fs::path folder = scratch_ / "card";
  fs::create_directories(folder);
  const auto raws =
      test_support::write_kit_raws(folder, {"a.dng", "b.dng", "c.dng", "d.dng", "e.dng"});
  std::ofstream(folder / "x.CR2") << "not a raw file";
  prompt_.whileUp = [] { settle(); };
  launch({folder.string()});
  app_->open({folder.string()});
  app_->open({(folder / ".").string()});
  ASSERT_TRUE(runUntil([&] { return alertMessages("File Open Error").size() == 3u; }));
  settle();
  EXPECT_EQ(cells().size(), raws.size());
  EXPECT_EQ(app_->documents().documents().size(), raws.size());
  for (const fs::path& raw : raws) {
    EXPECT_EQ(std::count_if(cells().begin(), cells().end(),
                            [&](const auto& cell) {
                              return cell->fileURL()->filename() == raw.filename();
                            }),
              1)
        << raw;
  }
  EXPECT_EQ(window().core().strip().countText(), "1 of 5 selected");
  for (const std::string& message : alertMessages("File Open Error"))
    EXPECT_NE(message.find("x.CR2"), std::string::npos) << message;
}

// Renaming the current image through File ▸ Rename Selected Images gives the title its new
// name at once.
TEST_F(WindowApplicationTest, TheTitleFollowsARenamedImage) {
  const auto raws = test_support::write_kit_raws(scratch_.path(), {"a.dng", "b.dng"});
  launch({raws[0].string(), raws[1].string()});
  ASSERT_TRUE(runUntil([&] { return cells().size() == 2u && window().isVisible(); }));
  ASSERT_TRUE(shows(cellOf(raws[0])));
  const auto shownTitle = [&] { return window().windowHandle()->title().toStdString(); };
  ASSERT_EQ(shownTitle().rfind("a.dng", 0), 0u) << shownTitle();
  QAction* rename = nullptr;
  for (QAction* item : window().findChildren<QAction*>())
    if (item->text() == "&Rename Selected Images…") rename = item;
  ASSERT_TRUE(rename);
  bool driven = false;
  QTimer::singleShot(0, [&] {
    QWidget* panel = QApplication::activeModalWidget();
    if (!panel || panel->objectName() != "renamePanel") return;
    panel->findChild<QComboBox*>("namePart1")->setEditText("holiday");
    for (const char* part : {"namePart2", "namePart3", "namePart4"})
      panel->findChild<QComboBox*>(part)->setEditText("");
    panel->findChild<QPushButton*>("renameButton")->click();
    driven = true;
  });
  rename->trigger();
  ASSERT_TRUE(driven);
  ASSERT_TRUE(fs::exists(scratch_ / "holiday.dng"));
  EXPECT_EQ(shownTitle().rfind("holiday.dng", 0), 0u) << shownTitle();
}

// Whether the trash question is answered Delete or Cancel, the keys go to the image window
// afterwards: Ctrl+E, pressed where the keyboard is, opens the export panel.
TEST_F(WindowApplicationTest, TheWindowsShortcutsAnswerAfterTheTrashQuestion) {
  const auto raws =
      test_support::write_kit_raws(scratch_.path(), {"a.dng", "b.dng", "c.dng", "d.dng"});
  launch({raws[0].string(), raws[1].string(), raws[2].string(), raws[3].string()});
  ASSERT_TRUE(runUntil([&] { return cells().size() == 4u && window().isVisible(); }));
  constexpr int kDelete = 0, kCancel = 1;
  const struct {
    int answer;
    size_t cellsLeft;
  } cases[] = {{kDelete, 3}, {kCancel, 3}, {kDelete, 2}};
  for (const auto& c : cases) {
    // The keyboard is the window's, as the window manager gives it back when a panel closes.
    window().activateWindow();
    settle();
    ASSERT_EQ(QApplication::activeWindow(), &window());
    clickCell(cells()[1]);
    prompt_.answers = {c.answer};
    menuItem("File", "Move Selected Images to Trash")->trigger();
    settle();
    ASSERT_EQ(cells().size(), c.cellsLeft) << c.answer;
    EXPECT_EQ(QApplication::activeWindow(), &window()) << c.answer;
    QWindow* keyboard = QGuiApplication::focusWindow();
    ASSERT_TRUE(keyboard) << c.answer;
    QTest::keyClick(keyboard, Qt::Key_E, Qt::ControlModifier);
    settle();
    QVExportPanel* panel = window().exportPanel();
    ASSERT_TRUE(panel) << "Ctrl+E did not reach Export… after answer " << c.answer;
    panel->reject();
    settle();
  }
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
  EXPECT_TRUE(applicationEnded());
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
  EXPECT_TRUE(applicationEnded());
}

// A settings file beside an image that cannot be used is named with the reason through the
// prompt, once, and the image opens with other settings.
TEST_F(WindowApplicationTest, ASettingsFileWithoutItsNameIsNamedWithTheReason) {
  const auto raws = test_support::write_kit_raws(scratch_.path(), {"a.dng", "b.dng"});
  foundation::PlistDictionary dictionary = QVSettings().settingsDictionary();
  ASSERT_EQ(dictionary.erase("name"), 1u);
  const fs::path sidecar = scratch_ / "a.dng.kwsf";
  ASSERT_TRUE(foundation::write_property_list(sidecar, foundation::PlistValue(dictionary)));
  launch({raws[0].string(), raws[1].string()});
  ASSERT_TRUE(runUntil([&] { return cells().size() == 2u; }));
  EXPECT_EQ(
      alertMessages(kSettingsFileErrorTitle),
      std::vector<std::string>{"The settings file \"" + sidecar.string() +
                               "\" could not be used: its required \"name\" key is missing."});
  EXPECT_NE(cellOf(raws[0])->currentSettingsType(), kSettingsImage);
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

// A queued export brings the Job Queue window forward and leaves the keyboard with the image
// window: Ctrl+E, pressed where the keyboard is, opens the next export panel. The queue window
// stays open between the exports, as after the first one; when it opens, a window manager reads
// the attribute the platform under the tests does not (it activates every window it maps).
TEST_F(WindowApplicationTest, AQueuedExportLeavesTheKeyboardWithTheImageWindow) {
  const auto raws = test_support::write_kit_raws(scratch_.path(), {"a.dng"});
  launch({raws[0].string()});
  ASSERT_TRUE(runUntil([&] { return cells().size() == 1; }));
  ASSERT_TRUE(shows(cells()[0]));
  QVJobQueueWindowController& jobs = app_->jobQueueWindow();
  EXPECT_TRUE(jobs.testAttribute(Qt::WA_ShowWithoutActivating));
  jobs.pauseResumeButton()->click();  // the rows stay while the test looks
  jobs.showWindow();
  for (const size_t queued : {1u, 2u}) {
    exportCurrent(scratch_ / ("queued" + std::to_string(queued) + ".tif"), "10");
    // The panel has closed and its job is on the main queue, on its way to the queue window.
    // The window manager gives the keyboard back to the image window.
    window().activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window(); }));
    ASSERT_EQ(jobs.jobCount(), queued - 1);
    ASSERT_TRUE(runUntil([&] { return jobs.jobCount() == queued; }));
    settle();
    EXPECT_TRUE(jobs.isVisible());
    EXPECT_EQ(QApplication::activeWindow(), &window()) << queued;
    QWindow* keyboard = QGuiApplication::focusWindow();
    ASSERT_TRUE(keyboard) << queued;
    QTest::keyClick(keyboard, Qt::Key_E, Qt::ControlModifier);
    settle();
    QVExportPanel* panel = window().exportPanel();
    ASSERT_TRUE(panel) << "Ctrl+E did not reach Export… after job " << queued;
    panel->reject();
    settle();
  }
  jobs.doCancelAll();
  settle();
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

// A recipe's output folder, chosen in the batch window's panel, is in the recipe's file at once:
// its jobs write there, and the next application's batch window shows it although this one was
// never closed.
TEST_F(WindowApplicationTest, ARecipesFolderOutlivesTheApplication) {
  const auto raws = test_support::write_kit_raws(scratch_.path(), {"a.dng"});
  const fs::path developed = scratch_ / "developed";
  fs::create_directories(developed);
  launch({raws[0].string()});
  ASSERT_TRUE(runUntil([&] { return cells().size() == 1u; }));
  QVBatchWindowController* batch = app_->batchWindow();
  ASSERT_TRUE(batch);
  batch->showWindow();
  auto* toFolder = batch->findChild<QRadioButton*>("saveToFolderRadio");
  ASSERT_TRUE(toFolder);
  EXPECT_FALSE(toFolder->isChecked());
  QTest::mouseClick(toFolder, Qt::LeftButton);
  auto* panel = batch->findChild<QFileDialog*>("selectFolderPanel");
  ASSERT_TRUE(panel);
  panel->setDirectory(QString::fromStdString(scratch_.path().string()));
  panel->selectFile(QString::fromStdString(developed.string()));
  QPushButton* choose = panel->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open);
  ASSERT_TRUE(QTest::qWaitFor([choose] { return choose->isEnabled(); }));
  choose->click();
  EXPECT_TRUE(toFolder->isChecked());
  EXPECT_EQ(batch->field("folderPathText")->text().toStdString(), developed.string());
  batch->button("processImageButton")->click();
  ASSERT_TRUE(runUntil([&] { return fs::exists(developed / "a.tif") && queue_->jobCount() == 0; }));
  EXPECT_FALSE(fs::exists(scratch_ / "a.tif"));
  app_.reset();
  settle();

  launch({raws[0].string()});
  ASSERT_TRUE(runUntil([&] { return cells().size() == 1u; }));
  batch = app_->batchWindow();
  ASSERT_TRUE(batch);
  EXPECT_TRUE(batch->findChild<QRadioButton*>("saveToFolderRadio")->isChecked());
  EXPECT_FALSE(batch->findChild<QRadioButton*>("saveToOriginalRadio")->isChecked());
  EXPECT_EQ(batch->field("folderPathText")->text().toStdString(), developed.string());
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

// A batch's long status line is cut in the status bar: the window keeps the width the user gave
// it, and so does the frame kept for the next launch.
TEST_F(WindowApplicationTest, TheWindowNeverGrowsByItself) {
  const auto raws =
      test_support::write_kit_raws(scratch_.path(), {std::string(160, 'n') + ".dng"});
  launch({raws[0].string()});
  ASSERT_TRUE(runUntil([&] { return cells().size() == 1 && window().isVisible(); }));
  ASSERT_TRUE(shows(cells()[0]));
  const QRect frame(20, 30, 500, 400);
  window().setGeometry(frame);
  settle();
  QVJobQueueWindowController& jobs = app_->jobQueueWindow();
  jobs.pauseResumeButton()->click();  // the job's line stays in the status bar
  QAction* batchSelected = nullptr;
  for (QAction* item : window().findChild<QMenu*>("imagesMenu")->actions())
    if (item->text() == "Batch Process Selected Images") batchSelected = item;
  ASSERT_TRUE(batchSelected);
  batchSelected->trigger();
  ASSERT_TRUE(runUntil([&] { return window().jobsLabel()->isVisible(); }));
  settle();
  EXPECT_GT(window().jobsLabel()->sizeHint().width(), frame.width());
  EXPECT_EQ(window().geometry(), frame);
  jobs.pauseResumeButton()->click();
  ASSERT_TRUE(runUntil([&] { return queue_->jobCount() == 0; }));
  app_.reset();
  launch({raws[0].string()});
  ASSERT_TRUE(runUntil([&] { return cells().size() == 1 && window().isVisible(); }));
  settle();
  EXPECT_EQ(window().geometry(), frame);
}

// A kept frame that a panel would cover gives up that side at the next launch, and stays so
// launch after launch.
TEST_F(WindowApplicationTest, AKeptFrameComesBackBesideThePanels) {
  const auto raws = test_support::write_kit_raws(scratch_.path(), {"a.dng"});
  defaults_.set(histogram_panel::kIsOpen, true);
  launch({raws[0].string()});
  ASSERT_TRUE(runUntil([&] { return cells().size() == 1 && window().isVisible(); }));
  QWidget& histogram = app_->histogramPanel().panel();
  ASSERT_TRUE(runUntil([&] { return histogram.isVisible(); }));
  // The window as a grown frame left it, the histogram over its right part.
  const QRect grown(2, 30, 788, 520);
  window().setGeometry(grown);
  histogram.move(800 - histogram.frameGeometry().width(), 40);
  settle();
  const QRect panel = histogram.frameGeometry();
  ASSERT_TRUE(window().frameGeometry().intersects(panel));
  std::vector<QRect> frames;
  for (int run = 0; run < 3; ++run) {
    app_.reset();
    launch({raws[0].string()});
    ASSERT_TRUE(runUntil([&] { return cells().size() == 1 && window().isVisible(); }));
    settle();
    EXPECT_FALSE(window().frameGeometry().intersects(app_->histogramPanel().panel().frameGeometry()))
        << run;
    EXPECT_EQ(window().geometry().topLeft(), grown.topLeft());
    EXPECT_EQ(window().geometry().height(), grown.height());
    frames.push_back(window().geometry());
  }
  EXPECT_LT(frames[0].width(), grown.width());
  EXPECT_EQ(frames[1], frames[0]);
  EXPECT_EQ(frames[2], frames[0]);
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
            [&] { return cellOf(file) || alertMessages("File Open Error").size() > openErrors; }))
      return false;
    const auto cell = cellOf(file);
    if (!cell) return true;
    clickCell(cell);
    return runUntil(
        [&] {
          return !cellOf(file) || (window().core().currentImageDocument() == cell &&
                                   window().core().frames().current().sourceFull != nullptr);
        });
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
    ASSERT_TRUE(openAndShow(file, alertMessages("File Open Error").size()))
        << "neither shown nor refused";
    const auto cell = cellOf(file);
    if (!cell) continue;
    for (int edit = 0; edit < 3; ++edit) {
      QSlider* slider = sliders[random() % sliders.size()];
      slider->setValue(std::uniform_int_distribution(slider->minimum(), slider->maximum())(random));
      settle();
    }
    if (cellOf(file) && ++shown % kSoakExportEvery == 0) {
      exportCurrent(scratch_ / ("export-" + file.stem().string() + ".tif"), "25");
      // A whole raw developed with the sanitizers on a loaded machine can take a minute or more.
      const auto& rows = app_->jobQueueWindow().core().rows();
      ASSERT_TRUE(runUntil([&] { return queue_->jobCount() == 0; }))
          << "the export is not done: "
          << (rows.empty() ? std::string("no row") : rows.front().job->statusRow().statusText);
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
