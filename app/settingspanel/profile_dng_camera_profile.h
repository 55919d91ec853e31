#pragma once

#include <filesystem>

class QVSettingsController;

// Loads the DNG camera profile of a DCP file, or the one inside a DNG file, into the edited
// settings and makes it their input profile (custom settings, the preview told). False, after
// its alert, when the file gives no profile that may be used; the settings are then unchanged.
bool loadDNGCameraProfileAtPath(QVSettingsController& controller,
                                const std::filesystem::path& path);
