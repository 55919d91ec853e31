#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QWidget>

#include "app/settingspanel/camera_defaults_commands.h"
#include "app/settingspanel/presets_controls.h"
#include "app/settingspanel/settings_subset.h"

class QComboBox;
class QDialog;
class QVSettingsController;

// The panel's settings files: load a settings file, save the edited settings as a preset (whole
// or chosen groups), delete presets, copy the settings (whole or a subset) and paste them onto
// the current image, and make or reset the camera default.
class PresetsPane : public QWidget {
 public:
  PresetsPane(QVSettingsController& controller, QWidget* parent);

  PresetsControls& presets() { return presets_; }
  SettingsPasteboard& pasteboard() { return pasteboard_; }
  SettingsSubsetBoxes& copySubsetBoxes() { return copyBoxes_; }
  CameraDefaultsCommands& cameraDefaults() { return cameraDefaults_; }

  // The save-preset sheet, made and filled as it opens; Save runs the save (of `settings`, or
  // without them the current settings) and closes it unless the user declined to replace a
  // preset.
  std::unique_ptr<QDialog> makeSaveSheet(std::shared_ptr<QVSettings> settings = nullptr);
  // How the last Save pressed on the save-preset sheet ended.
  PresetsControls::SaveOutcome lastSaveOutcome() const { return lastSaveOutcome_; }
  // The delete sheet's popup of presets, filled as it opens.
  QComboBox* fillDeletePopup(QComboBox* popup) const;
  void pasteToCurrentImage();
  // The pane's buttons, which the image window's menu items run as well.
  void copySettings();
  void runCopySubsetDialog();
  // Runs the save-preset sheet for `settings` (without them, the current settings); false when
  // it was cancelled.
  bool runSaveSheet(std::shared_ptr<QVSettings> settings = nullptr);
  void runCameraDefaultDialog();

 private:
  void loadSettingsFile();
  void runDeleteSheet();

  QVSettingsController& controller_;
  PresetsControls presets_;
  SettingsPasteboard pasteboard_;
  SettingsSubsetBoxes copyBoxes_;
  CameraDefaultsCommands cameraDefaults_;
  PresetsControls::SaveOutcome lastSaveOutcome_ = PresetsControls::SaveOutcome::KeptOpen;
};
