#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QWidget>

#include "app/batch/batch_window_core.h"
#include "app/histogram/histogram_panel.h"
#include "platform/foundation/notification_center.h"
#include "ui/imagewindow/export_option_controls.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class OpenWithControls;

// The batch window: the recipe table, the current recipe's develop settings, output folder,
// naming and export options, and the ways images reach the recipes (dropped files, Choose
// Files, the image window's selected images). Every change goes to the window core.
class QVBatchWindowController : public QWidget {
 public:
  struct Setup {
    foundation::UserDefaults* defaults = nullptr;
    // The saved presets and settings files the settings popup lists: title and file.
    std::function<std::vector<std::pair<std::string, std::filesystem::path>>()> savedSettings;
    // The image window's selected images, sent back through createJobsForImageDocs.
    std::function<void()> batchProcessSelectedImages;
    // The window was closed.
    std::function<void()> closed;
    // The colour-space popup's profiles, asked again on "ProfilesListModified".
    std::function<std::vector<histogram_panel::ColorSpaceItem>()> profileItems;
  };
  QVBatchWindowController(std::unique_ptr<BatchWindowCore> core, Setup setup, QWidget* parent);
  ~QVBatchWindowController() override;

  BatchWindowCore& core() { return *core_; }
  // Makes and posts the jobs of open images: one per image and enabled recipe.
  void createJobsForImageDocs(const std::vector<std::shared_ptr<BatchImageDocument>>& docs);
  void createJobsForFiles(const std::vector<std::filesystem::path>& paths);
  // Every control shows the current recipe.
  void updateWindowForBatchSettings();
  // The Load panel's end with its chosen file.
  void loadSettingsFilePanelDidEnd(const std::filesystem::path& file);
  void showWindow();

  QTableWidget* batchSettingsTable() const { return table_; }
  QComboBox* popup(const char* name) const;
  QLineEdit* field(const char* name) const;
  QCheckBox* checkbox(const char* name) const;
  QPushButton* button(const char* name) const;
  QLabel* exampleText() const { return exampleText_; }
  ExportOptionControls& exportOptions() { return *exportOptions_; }
  OpenWithControls* openWith() const { return openWith_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  QWidget* buildRecipeTable();
  QWidget* buildSettingsAndOutput();
  QWidget* buildNaming();
  QWidget* buildExportOptions();
  QComboBox* addPopup(const char* name, const std::vector<std::pair<QString, int>>& items);
  QLineEdit* addField(const char* name);
  void showTable();
  void updateSettingsList();
  void settingsChange(int index);
  void selectSaveToFolder();
  void fileNamingChange();
  void showExportOptions();
  // A user's edit of an export option into the recipe.
  void exportOptionEdited(ExportOption option);
  void chooseFiles();
  bool recursive() const;
  // The colour-space popup: the recipe's choice, then the common and installed profiles.
  void updateExportColorSpacePopup();
  void creatorChange();

  std::unique_ptr<BatchWindowCore> core_;
  Setup setup_;
  bool showing_ = false;  // controls are being set from the recipe
  QTableWidget* table_ = nullptr;
  QRadioButton* saveToOriginal_ = nullptr;
  QRadioButton* saveToFolder_ = nullptr;
  std::unique_ptr<ExportOptionControls> exportOptions_;
  QLabel* exampleText_ = nullptr;
  OpenWithControls* openWith_ = nullptr;
  foundation::NotificationCenter::ObserverId profilesObserver_ = 0;
  bool placed_ = false;  // shown once: later showings keep where the user left it
};
