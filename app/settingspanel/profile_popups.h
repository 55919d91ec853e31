#pragma once

#include <cstdint>
#include <memory>

class QVSettingsController;

// The input-profile and working-profile popups: which profile turns camera colour into working
// colour, and which working space the edits happen in. Items are told apart by tag; the named
// profiles of the catalogue all have tag 0 and are chosen by their title.

inline constexpr const char* kInputProfilePopup = "inputProfilePopup";
inline constexpr const char* kWorkingProfilePopup = "workingProfilePopup";
inline constexpr const char* kInputProfileAction = "doInputProfileChange";
inline constexpr const char* kWorkingProfileAction = "doWorkingProfileChange";

// Input popup tags.
inline constexpr int32_t kInputTagNamed = 0;
inline constexpr int32_t kInputTagEmbedded1 = 1;
inline constexpr int32_t kInputTagEmbedded2 = 2;
inline constexpr int32_t kInputTagDngMatrixDefault = 3;
inline constexpr int32_t kInputTagDngMatrixFile = 4;
inline constexpr int32_t kInputTagDngProfileDefault = 5;
inline constexpr int32_t kInputTagDngProfileFile = 6;
inline constexpr int32_t kInputTagDngProfileLoaded = 7;
inline constexpr int32_t kInputTagCustom = 99;
inline constexpr int32_t kInputTagLoadDngProfile = 100;

// Working popup tags of the application's colour spaces.
inline constexpr int32_t kWorkingTagSRGB = 1;
inline constexpr int32_t kWorkingTagAdobeRGB = 2;
inline constexpr int32_t kWorkingTagProPhotoRGB = 3;
inline constexpr int32_t kWorkingTagDisplayP3 = 5000;
inline constexpr int32_t kWorkingTagRec2020 = 5001;

// Builds both popups from the controller's profiles, their actions and refresh steps;
// "ProfilesListModified" rebuilds them.
void addProfilePopups(QVSettingsController& controller);

// Enables the input popup's DNG entries for the current image; the image window calls it after
// saving or deleting a camera's DNG colour default.
void updateDNGColorDefaultOptions(QVSettingsController& controller);

// The input popup shows the entry chosen last again (a load cancelled or refused).
void returnInputProfilePopup(QVSettingsController& controller);

// The edited settings now hold a DNG camera profile: its entry is titled, enabled and chosen
// as the input profile.
void chooseLoadedDNGCameraProfile(QVSettingsController& controller);
