/*
 * Reads a camera profile from a chosen file, checks that it may be used apart from its image, and
 * hands its bytes to the edited settings. An accepted profile then goes through
 * chooseLoadedDNGCameraProfile, which runs the input popup's action as if its entry had been
 * picked. The failing paths put the popup back on the entry in use and return false.
 */
#include "app/settingspanel/profile_dng_camera_profile.h"

#include <memory>
#include <vector>

#include "app/settingspanel/profile_popups.h"
#include "app/settingspanel/settings_controller.h"
#include "color/dng_camera_profile.h"
#include "platform/foundation/user_defaults.h"
#include "settings/qv_settings.h"

namespace {

// Embed policies that allow the profile only with its own image.
constexpr uint32_t kEmbedPolicyAllowCopying = 1;
constexpr uint32_t kEmbedPolicyEmbedIfUsed = 2;
constexpr const char* kLastCameraProfileFolderKey = "lastDNGCameraProfileDir2";
constexpr const char* kStandardProfilesFolder =
    "/Library/Application Support/Adobe/CameraRaw/CameraProfiles/Adobe Standard/";

// The popup goes back to the profile in use.
bool refuse(QVSettingsController& controller, const char* title, const char* message) {
  controller.prompt().ask({PromptAlert::Style::Warning, title, message, {"OK"}});
  returnInputProfilePopup(controller);
  return false;
}

}  // namespace

bool loadDNGCameraProfileAtPath(QVSettingsController& controller,
                                const std::filesystem::path& path) {
  // Stored before the file is read, so the folder is remembered even when the profile is refused.
  controller.userDefaults().set(kLastCameraProfileFolderKey, path.parent_path().string());
  const std::shared_ptr<QVDNGCameraProfile> profile =
      QVDNGCameraProfile::initWithFileAtPath(path.c_str());
  if (!profile) {
    return refuse(controller, "DNG Camera Profile Loading Failed",
                  "Unable to load a valid 3 color DNG camera profile from the selected file.");
  }
  const uint32_t policy = profile->embedPolicy();
  // The policy counts only for a profile taken from a DNG: policy 1 read from a DNG is refused,
  // while policy 1 in a separate profile file passes.
  if (profile->wasReadFromDNG() &&
      (policy == kEmbedPolicyAllowCopying || policy == kEmbedPolicyEmbedIfUsed)) {
    return refuse(controller, "DNG Camera Profile Embed Policy Error",
                  "This DNG Camera Profile has a usage policy which only allows its use with the "
                  "image in which it is embedded. The embed policy needs to be changed to allow "
                  "use of this profile with Ostravel Rezaruvav.");
  }
  std::vector<uint8_t> data = profile->getCameraProfileAsData();
  // Tested before switchToCustom, so that empty data or absent settings end the load without
  // touching any settings.
  if (data.empty() || !controller.currentSettings()) {
    returnInputProfilePopup(controller);
    return false;
  }
  controller.switchToCustom();
  const auto settings = controller.currentSettings();
  // The settings build their own profile from the bytes and report bytes they cannot read.
  settings->setDNGCameraProfileData(std::make_shared<const std::vector<uint8_t>>(std::move(data)));
  // Bytes the settings could not read leave no camera profile to select, so the popup's loaded
  // entry must not be chosen.
  if (!settings->hasDNGCameraProfile()) {
    returnInputProfilePopup(controller);
    return false;
  }
  chooseLoadedDNGCameraProfile(controller);
  return true;
}

std::string dngCameraProfileStartFolder(QVSettingsController& controller) {
  if (const auto last = controller.userDefaults().string_for_key(kLastCameraProfileFolderKey))
    return *last;
  std::error_code error;
  // With the error_code argument a missing folder gives false instead of an exception.
  if (std::filesystem::is_directory(kStandardProfilesFolder, error)) return kStandardProfilesFolder;
  return {};
}
