#include "settings/standard_image_defaults.h"

#include <memory>
#include <string>
#include <system_error>

#include "settings/qv_settings.h"
#include "settings/settings_codes.h"
#include "settings/settings_services.h"

bool writeStandardImageCameraDefaults(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return false;
  for (const std::string_view model : standard_image_model::kAll) {
    // No profile list here: the output profile is stored as the application's sRGB by its kind,
    // as a new record holds it, and the input profile by its kind alone.
    QVSettings settings(std::make_shared<SettingsServices>());
    settings.setDestProfile(nullptr);
    settings.setSrcProfileType(kInputFirstEmbedded);
    settings.setShadowCorrection(kShadowCorrectionOff);
    if (model != standard_image_model::kOpenEXR && model != standard_image_model::kRadiance)
      settings.setHighlightCorrection(kHighlightCorrectionOff);
    settings.setName(std::string(model));
    if (!settings.saveSettingsToFileAtPath(folder / (std::string(model) + ".qmsf"), true))
      return false;
  }
  return true;
}
