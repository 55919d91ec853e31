#pragma once

#include <functional>
#include <memory>

#include <QWidget>

#include "ui/settingspanel/control_binding.h"

class QCheckBox;
class QComboBox;
class QTabWidget;
class PresetsPane;
class QVSettingsController;

// The settings panel's window: the settings popup, the preview box and one tab per pane. It
// floats beside the window it is given as parent. Undo and redo (Ctrl+Z, Ctrl+Shift+Z) act on
// the controller's undo manager: the current image's history.
class QVSettingsWindow : public QWidget {
 public:
  QVSettingsWindow(std::shared_ptr<QVSettingsController> controller, QWidget* parent);
  ~QVSettingsWindow() override;

  QVSettingsController& controller() { return *controller_; }
  void addPane(QWidget* pane, const QString& title);
  QComboBox* settingsPopup() const { return settingsPopup_; }
  QCheckBox* enablePreviewCheckbox() const { return enablePreview_; }
  QTabWidget* panes() const { return tabs_; }
  PresetsPane& presetsPane() const { return *presets_; }
  // Places the panel beside its parent window (right of it).
  void placeBesideParent();

 private:
  void rebuildSettingsPopup();

  std::shared_ptr<QVSettingsController> controller_;
  QComboBox* settingsPopup_;
  QCheckBox* enablePreview_;
  QTabWidget* tabs_;
  PresetsPane* presets_ = nullptr;
  ControlBinding binding_;
};
