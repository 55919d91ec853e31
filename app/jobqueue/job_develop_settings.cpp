/*
 * Turns a settings choice into a settings object through one switch, with the camera default
 * standing in for an image that has no saved settings. The choices bound to the image need a
 * BatchImageDocument, so one dynamic_cast before the switch looks for it.
 */
#include "app/jobqueue/job_develop_settings.h"

#include <cmath>
#include <optional>

#include "app/jobqueue/batch_jobs.h"
#include "settings/qv_settings.h"

namespace {

std::shared_ptr<QVSettings> copyOf(const std::shared_ptr<QVSettings>& settings) {
  return settings ? settings->copyWithZone() : nullptr;
}

std::shared_ptr<QVSettings> cameraDefault(const JobImageDocument& image) {
  std::optional<int64_t> iso;
  // Converting NaN or infinity to an integer is undefined, so such a speed leaves iso empty; 250.7
  // becomes 250.
  if (const auto speed = image.isoSpeed(); speed && std::isfinite(*speed))
    iso = static_cast<int64_t>(*speed);
  return QVSettings::initWithCameraDefault(image.getCameraMakeString(),
                                           image.getCameraModelForSettingsString(), iso);
}

}  // namespace

std::shared_ptr<QVSettings> jobDevelopSettings(int32_t choice, const JobImageDocument& image,
                                               const JobSettingsSources& sources) {
  const auto* document = dynamic_cast<const BatchImageDocument*>(&image);
  switch (choice) {
    case kJobCameraDefaultSettings:
      return cameraDefault(image);
    case kJobSavedImageSettings:
      return document && document->hasImageSettings() ? document->newImageSettings()
                                                      : cameraDefault(image);
    case kJobCurrentImageSettings:
      return document ? copyOf(document->currentSettings()) : nullptr;
    case kJobActivePanelSettings:
      return sources.panelSettings ? copyOf(sources.panelSettings()) : nullptr;
    default:
      // Code 1, which has no name in the enum, ends here too, as does a negative code.
      return sources.savedFile ? sources.savedFile() : nullptr;
  }
}
