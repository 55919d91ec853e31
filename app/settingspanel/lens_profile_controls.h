#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

struct _QVImageInfo;
class QVSettingsController;

// The lens pane's profile controls: the on/off box, the profile popup (the camera's own lens
// data, or a lens profile file loaded into the settings), the use-camera-settings box and the
// boxes that apply the profile's chromatic aberration, distortion and vignetting corrections.

inline constexpr const char* kEnableLensProfileBox = "enableLensProfileCheckbox";
inline constexpr const char* kLensProfilePopup = "lensProfileSelectionPopup";
inline constexpr const char* kLensProfileTypeAction = "doLensProfileTypeChange";
inline constexpr const char* kLensCameraSettingsBox = "enableLensProfileCameraSettingsCheckbox";
inline constexpr const char* kApplyLensTCABox = "applyLensProfileTCACheckbox";
inline constexpr const char* kApplyLensDistortionBox = "applyLensProfileDistortionCheckbox";
inline constexpr const char* kApplyLensVignettingBox = "applyLensProfileVignettingCheckbox";
inline constexpr const char* kLensCameraText = "lensProfileCameraText";
inline constexpr const char* kLensLensText = "lensProfileLensText";
inline constexpr const char* kLensNameText = "lensProfileNameText";

// Popup tags, also the stored lens-profile kinds 0 and 10.
inline constexpr int32_t kLensTagCameraData = 0;
inline constexpr int32_t kLensTagLoadFile = 1;
inline constexpr int32_t kLensTagLoadedProfile = 10;

// The camera's own lens corrections an image carries.
struct EmbeddedLensData {
  bool tca = false;
  bool distortion = false;
  bool vignetting = false;
  bool any() const { return tca || distortion || vignetting; }
};
EmbeddedLensData embeddedLensData(const _QVImageInfo* info);

void addLensProfileControls(QVSettingsController& controller);

// The lens-profile open panel ended: the chosen file, or none when it was cancelled.
void lensProfileFileChosen(QVSettingsController& controller,
                           const std::optional<std::filesystem::path>& file);

// Where that open panel starts: the folder of the file chosen last, else the folder other raw
// software installs lens profiles in.
std::string lensProfileStartFolder(QVSettingsController& controller);
