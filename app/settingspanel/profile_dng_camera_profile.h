#pragma once

#include <filesystem>
#include <string>

class QVSettingsController;

// Loads the DNG camera profile of a DCP file, or the one inside a DNG file, into the edited
// settings and makes it their input profile (custom settings, the preview told). False, after
// its alert, when the file gives no profile that may be used; the settings are then unchanged.
bool loadDNGCameraProfileAtPath(QVSettingsController& controller,
                                const std::filesystem::path& path);

// Where the open panel for camera profiles starts: the folder of the profile chosen last, else
// the folder other raw software installs its standard profiles in when it exists, else empty
// (the panel's own choice).
std::string dngCameraProfileStartFolder(QVSettingsController& controller);
