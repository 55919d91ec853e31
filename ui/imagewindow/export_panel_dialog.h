#pragma once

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
  QVExportPanel(ExportPanelModel& model, std::vector<histogram_panel::ColorSpaceItem> profiles,
                QSize sourceSize, Places places, QWidget* parent);

  QString outputPath() const;
  bool saveToOriginalFolder() const;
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

  ExportPanelModel& model_;
  QSize source_;
  Places places_;
  QLineEdit* path_ = nullptr;
  std::unique_ptr<ExportOptionControls> options_;
  QComboBox* saveTo_ = nullptr;
  QLabel* qualityTranslation_ = nullptr;
  QLabel* outputSize_ = nullptr;
  OpenWithControls* openWith_ = nullptr;
  std::vector<histogram_panel::ColorSpaceItem> profiles_;
  int shownResolutionUnits_ = 0, shownMaxUnits_ = 0, shownBoxUnits_ = 0;
};
