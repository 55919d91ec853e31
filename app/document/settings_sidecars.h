#pragma once

#include <cstdint>
#include <filesystem>

#include "settings/settings_file_names.h"

// The current (".kwsf") and former (".qmsf") settings files of an image.
struct SettingsFiles {
  std::filesystem::path current, former;
};

// The locations of "ImageSettingsLocationV3" that keep settings files with the image.
inline constexpr int64_t kSettingsBesideImage = 0;
inline constexpr int64_t kSettingsSubfolder = 1;

// The sub-folder location keeps them in the settings sub-folder; every other location beside
// the image.
SettingsFiles settings_files_for(const std::filesystem::path& image, int64_t location);

// "ImageSettingsLocationV3" as the preferences hold it now.
int64_t image_settings_location();
// Locations 2 and 3 (and any unknown one) keep settings in the catalog.
inline bool is_catalog_location(int64_t location) {
  return location != kSettingsBesideImage && location != kSettingsSubfolder;
}
// A settings file takes part only when it is a file, not a folder.
bool is_settings_file(const std::filesystem::path& path);
