#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/settingspanel/camera_defaults.h"

class QVSettingsController;
class QVImageDocument;

// The image window's camera-default commands: make the edited settings the default of the
// current image's camera (for the whole model or for chosen ISO speeds), or remove them again.
class CameraDefaultsCommands {
 public:
  using OpenDocuments = std::function<std::vector<std::shared_ptr<QVImageDocument>>()>;

  CameraDefaultsCommands(QVSettingsController& controller, OpenDocuments openDocuments)
      : controller_(controller), openDocuments_(std::move(openDocuments)) {}

  // The current image's ISO bucket, which the dialog preselects; none without an image or ISO.
  std::optional<int32_t> currentIsoBucket() const;
  // The dialog confirmed: saves for the chosen speeds (the whole model when none is), unless
  // the image already shows its camera default; the image then shows the saved default and
  // the other open images rebuild theirs.
  void makeCurrentSettingsDefaultForCamera(const CameraDefaultIsoBoxes& boxes);
  // Removes the current image's camera defaults and shows the default found now.
  void resetDefaultForCamera();

 private:
  void tellOtherDocuments();

  QVSettingsController& controller_;
  const OpenDocuments openDocuments_;
};
