#pragma once

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include <QDialog>

#include "app/exportpanel/export_panel.h"
#include "app/histogram/histogram_panel.h"
#include "ui/imagewindow/export_option_controls.h"

class QComboBox;
class QLabel;
class QLineEdit;
class OpenWithControls;
class PromptPort;

// The export panel: where to write the current image and how. Its controls follow the
// export model's rules; OK leaves the choices in the model and the chosen path.
class QVExportPanel : public QDialog {
 public:
  // Where the file goes: the proposed path, and the two folders the save-to popup offers.
  struct Places {
    QString path;
    bool toImageFolder = true;
    QString imageFolder, lastFolder;
  };
  // Who is asked before OK replaces an existing file, and what the file may be to the window.
  struct Replacing {
    PromptPort* prompt = nullptr;
    std::filesystem::path exportedImage;
    std::function<std::vector<std::filesystem::path>()> openImages;
  };
  QVExportPanel(ExportPanelModel& model, std::vector<histogram_panel::ColorSpaceItem> profiles,
                QSize sourceSize, Places places, Replacing replacing, QWidget* parent);

  QString outputPath() const;
  bool saveToOriginalFolder() const;
  // The user answered Replace for the file chosen when the panel ended.
  bool replaceAnswered() const { return replaceAnswered_; }
  // Named controls, for the window's tests.
  QComboBox* popup(const char* name) const;
  QLineEdit* field(const char* name) const;
  QLabel* outputSizeText() const { return outputSize_; }
  ExportOptionControls& exportOptions() { return *options_; }
  OpenWithControls* openWith() const { return openWith_; }

 private:
  // Controls from the model, and the model from the controls.
  void showOptions();
  void readOptions();
  void refreshOutputSize();
  // The open-with controls from "openWithAppSelected" and "openWithAppEnabled".
  void showOpenWith();
  void optionEdited(ExportOption option);
  void formatChanged();
  // A unit popup: its sizes are converted from the unit shown before.
  void unitsChanged(int32_t ExportScaleOptions::*units, int32_t shown,
                    std::initializer_list<float ExportScaleOptions::*> sizes);
  // False when the chosen file exists and the user keeps it, or a folder has its name.
  bool mayWriteChosenFile();
  // After a question that leaves the panel open: the panel is active again, `control` focused.
  void takeKeyboardBack(QWidget* control);

  ExportPanelModel& model_;
  QSize source_;
  Places places_;
  Replacing replacing_;
  bool replaceAnswered_ = false;
  QLineEdit* path_ = nullptr;
  std::unique_ptr<ExportOptionControls> options_;
  QComboBox* saveTo_ = nullptr;
  QLabel* qualityTranslation_ = nullptr;
  QLabel* outputSize_ = nullptr;
  OpenWithControls* openWith_ = nullptr;
  std::vector<histogram_panel::ColorSpaceItem> profiles_;
  int shownResolutionUnits_ = 0, shownMaxUnits_ = 0, shownBoxUnits_ = 0;
};
