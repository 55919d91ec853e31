#pragma once

// The application as the program wires it, made by each test with the program's services and
// driven offscreen through its widgets.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QUrl>

#include "app/base/display_transform.h"
#include "app/base/export_scale.h"
#include "app/launch/app_services.h"
#include "export/job_queue.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/user_defaults.h"
#include "settings/settings_services.h"
#include "tests/app/program_profiles.h"
#include "tests/app/scripted_prompt.h"
#include "tests/support/qt/leftover_check.h"
#include "tests/support/qt/main_queue_pump.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_paths.h"
#include "ui/app/window_application.h"
#include "ui/imagewindow/export_panel_dialog.h"
#include "ui/imagewindow/image_window.h"
#include "ui/imagewindow/thumb_list_view.h"
#include "ui/settingspanel/settings_window.h"

namespace app_test {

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
  void exportCurrent(const std::filesystem::path& output, const QString& percent) {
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
  std::shared_ptr<QVImageDocument> cellOf(const std::filesystem::path& file) {
    for (const auto& cell : cells())
      if (cell->fileURL() == file) return cell;
    return nullptr;
  }
  // Files dragged from a file manager and dropped on the image window.
  void dropOnWindow(const std::vector<std::filesystem::path>& files) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const auto& file : files) urls.append(QUrl::fromLocalFile(QString::fromStdString(file)));
    mime.setUrls(urls);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(&window(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(&window(), &drop);
    EXPECT_TRUE(drop.isAccepted());
  }
  // A click on the image's thumbnail, as the user makes it current; with Ctrl, as the user
  // adds it to the selection.
  void clickCell(const std::shared_ptr<QVImageDocument>& document,
                 Qt::KeyboardModifiers modifiers = {}) {
    const int64_t index = window().core().strip().indexOf(document);
    ASSERT_GE(index, 0);
    QVThumbListView* strip = window().thumbListView();
    QTest::mouseClick(strip, Qt::LeftButton, modifiers, strip->cellRect(index).center());
  }
  // The image is current and its render is shown.
  bool shows(const std::shared_ptr<QVImageDocument>& document) {
    return test_support::runUntil([&] {
      return window().core().currentImageDocument() == document &&
             window().core().frames().current().sourceFull != nullptr;
    });
  }
  // The application ended, as the program does when it leaves its event loop; taken back, so
  // that the dialogs of the tests after this one run.
  static bool applicationEnded() { return test_support::takeBackApplicationQuit(); }
  std::vector<std::string> alertMessages(const std::string& title) const {
    std::vector<std::string> messages;
    for (const PromptAlert& alert : prompt_.alerts)
      if (alert.title == title) messages.push_back(alert.message);
    return messages;
  }
  QSlider* panelSlider(const char* name) {
    return app_->settingsWindow().findChild<QSlider*>(name);
  }
  // The item of the image window's menu, validated as when the menu opens.
  QAction* menuItem(const QString& menuTitle, const QString& itemTitle) {
    for (QAction* menu : window().menuBar()->actions()) {
      if (QString(menu->text()).remove('&') != menuTitle || !menu->menu()) continue;
      emit menu->menu()->aboutToShow();
      for (QAction* item : menu->menu()->actions())
        if (QString(item->text()).remove('&') == itemTitle) return item;
    }
    ADD_FAILURE() << "no item " << itemTitle.toStdString();
    return nullptr;
  }
  // Types `value` into the settings panel's field and presses Enter.
  void typeIntoPanel(const char* field, const char* value) {
    auto* line = app_->settingsWindow().findChild<QLineEdit*>(field);
    ASSERT_TRUE(line) << field;
    line->setFocus();
    line->selectAll();
    QTest::keyClicks(line, value);
    QTest::keyClick(line, Qt::Key_Return);
  }

  test_support::ScratchDir scratch_;
  ProgramServices program_;
  foundation::UserDefaults defaults_{scratch_ / "defaults.plist"};
  ScriptedPrompt prompt_;
  std::unique_ptr<QVJobQueue> queue_;
  std::unique_ptr<WindowApplication> app_;
  std::shared_ptr<ExportServices> previousExport_;
  std::shared_ptr<SettingsServices> previousSettings_;
};

}  // namespace app_test
