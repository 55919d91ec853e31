/*
 * Works out where an image's settings files lie and whether a path is such a file.
 */
#include "app/document/settings_sidecars.h"

#include <string>
#include <system_error>

#include "platform/foundation/user_defaults.h"
#include "settings/preference_names.h"

SettingsFiles settings_files_for(const std::filesystem::path& image, int64_t location) {
  std::filesystem::path folder = image.parent_path();
  if (location == kSettingsSubfolder) folder /= kSettingsSubfolderName;
  // The extension is kept, so "a.tif" gives "a.tif.kwsf" and does not share settings with "a.jpg".
  const std::string name = image.filename().string();
  return {folder / (name + ".kwsf"), folder / (name + ".qmsf")};
}

int64_t image_settings_location() {
  return foundation::UserDefaults::standard().integer_for_key(kImageSettingsLocationKey);
}

bool is_settings_file(const std::filesystem::path& path) {
  std::error_code ec;
  // The error_code overloads keep a failed lookup from throwing.
  return std::filesystem::exists(path, ec) && !std::filesystem::is_directory(path, ec);
}
