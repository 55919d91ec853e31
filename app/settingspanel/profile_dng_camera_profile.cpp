#include "app/settingspanel/profile_dng_camera_profile.h"

#include <memory>
#include <vector>

#include "app/settingspanel/settings_controller.h"
#include "color/dng_camera_profile.h"
#include "platform/foundation/user_defaults.h"
#include "settings/qv_settings.h"

namespace {

// The input profile kind of the DNG camera profile the settings hold.
constexpr int32_t kSettingsCameraProfileKind = 21;
// Embed policies that allow the profile only with its own image.
constexpr uint32_t kEmbedPolicyAllowCopying = 1;
constexpr uint32_t kEmbedPolicyEmbedIfUsed = 2;
constexpr const char* kLastFolderKey = "lastDNGCameraProfileDir2";

void alert(QVSettingsController& controller, const char* title, const char* message) {
  controller.prompt().ask({PromptAlert::Style::Warning, title, message, {"OK"}});
}

}  // namespace

bool loadDNGCameraProfileAtPath(QVSettingsController& controller,
                                const std::filesystem::path& path) {
  controller.userDefaults().set(kLastFolderKey, path.parent_path().string());
  const std::shared_ptr<QVDNGCameraProfile> profile =
      QVDNGCameraProfile::initWithFileAtPath(path.c_str());
  if (!profile) {
    alert(controller, "DNG Camera Profile Loading Failed",
          "Unable to load a valid 3 color DNG camera profile from the selected file.");
    return false;
  }
  const uint32_t policy = profile->embedPolicy();
  if (profile->wasReadFromDNG() &&
      (policy == kEmbedPolicyAllowCopying || policy == kEmbedPolicyEmbedIfUsed)) {
    alert(controller, "DNG Camera Profile Embed Policy Error",
          "This DNG Camera Profile has a usage policy which only allows its use with the image "
          "in which it is embedded. The embed policy needs to be changed to allow use of this "
          "profile with Ostravel Rezaruvav.");
    return false;
  }
  std::vector<uint8_t> data = profile->getCameraProfileAsData();
  if (data.empty() || !controller.currentSettings()) return false;
  controller.switchToCustom();
  const auto settings = controller.currentSettings();
  // The settings build their own profile from the bytes and report bytes they cannot read.
  settings->setDNGCameraProfileData(std::make_shared<const std::vector<uint8_t>>(std::move(data)));
  if (!settings->hasDNGCameraProfile()) return false;
  settings->setSrcProfileType(kSettingsCameraProfileKind);
  controller.tellProcessor(SettingsGroup::InputProfile);
  return true;
}
