#pragma once

#include <functional>
#include <vector>

#include <QDialog>

#include "app/exportpanel/export_panel.h"
#include "app/histogram/histogram_panel.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;
class QStackedWidget;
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
  OpenWithControls* openWith() const { return openWith_; }

 private:
  QComboBox* addPopup(const char* name, const std::vector<std::pair<QString, int>>& items);
  QLineEdit* addNumber(const char* name, double value);
  // Controls from the model, and the model from the controls.
  void showOptions();
  void readOptions();
  void refreshOutputSize();
  // The open-with controls from "openWithAppSelected" and "openWithAppEnabled".
  void showOpenWith();
  void formatChanged();
  void unitsChanged(QComboBox* popup, int& shown, const std::vector<QLineEdit*>& fields);

  ExportPanelModel& model_;
  QSize source_;
  Places places_;
  QLineEdit* path_ = nullptr;
  QStackedWidget* formatOptions_ = nullptr;
  QStackedWidget* scaleFields_ = nullptr;
  QSlider* quality_ = nullptr;
  QLabel* qualityText_ = nullptr;
  QLabel* qualityTranslation_ = nullptr;
  QCheckBox* exif_ = nullptr;
  QCheckBox* iptc_ = nullptr;
  QLineEdit* tagNames_ = nullptr;
  QCheckBox* tagsInXmp_ = nullptr;
  QLabel* outputSize_ = nullptr;
  OpenWithControls* openWith_ = nullptr;
  std::vector<histogram_panel::ColorSpaceItem> profiles_;
  int shownResolutionUnits_ = 0, shownMaxUnits_ = 0, shownBoxUnits_ = 0;
};
