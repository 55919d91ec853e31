/*
 * Connects the ISO dialog and the reset command to the camera default files of the current image.
 * Saving warns about each file that failed and, for each one that succeeded, installs the settings
 * as the camera default before telling the other open documents. Resetting removes the files first
 * and has the controller choose again last, so that the choice is made after the removal.
 */
#include "app/settingspanel/camera_defaults_commands.h"

#include "app/document/image_document.h"
#include "app/settingspanel/settings_controller.h"

std::optional<int32_t> CameraDefaultsCommands::currentIsoBucket() const {
  const auto& document = controller_.currentImageDocument();
  if (!document) return std::nullopt;
  return cameraDefaultIsoBucket(document->isoSpeed());
}

void CameraDefaultsCommands::makeCurrentSettingsDefaultForCamera(
    const CameraDefaultIsoBoxes& boxes) {
  const std::shared_ptr<QVImageDocument> document = controller_.currentImageDocument();
  // Settings that already are the camera default are not saved again.
  if (!document || document->currentSettingsType() == kSettingsCameraDefault) return;
  const auto settings = controller_.currentSettings();
  if (!settings) return;
  // An empty model string gives no results, so the body is skipped and no warning appears.
  for (const CameraDefaultSave& save :
       saveCameraDefaults(*settings, document->getCameraModelForSettingsString(),
                          chosenCameraDefaultIsos(boxes))) {
    if (!save.saved) {
      controller_.prompt().ask({PromptAlert::Style::Warning,
                                "Save Failed",
                                "Saving camera default settings file to disk failed.",
                                {"OK"}});
      // One failure does not end the loop: with three speeds and one failed file, the other two
      // still reach the lines below.
      continue;
    }
    controller_.setCurrentSettings(settings, kSettingsCameraDefault);
    tellOtherDocuments();
  }
}

void CameraDefaultsCommands::resetDefaultForCamera() {
  const std::shared_ptr<QVImageDocument> document = controller_.currentImageDocument();
  if (!document) return;
  const std::string model = document->getCameraModelForSettingsString();
  if (model.empty()) return;
  resetCameraDefaults(model);
  tellOtherDocuments();
  // Out of range: the camera default is chosen again even when it is the current entry.
  controller_.doSettingsChange(-1);
}

void CameraDefaultsCommands::tellOtherDocuments() {
  // The callback may be empty, and calling an empty std::function throws.
  if (!openDocuments_) return;
  const auto& current = controller_.currentImageDocument();
  for (const auto& document : openDocuments_()) {
    if (document && document != current) document->cameraDefaultsModified();
  }
}
