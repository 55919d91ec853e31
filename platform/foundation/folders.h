#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace foundation {

// The application's folder inside each data folder.
inline constexpr std::string_view kApplicationFolderName = "Ostravel Rezaruvav";

enum class SupportFolder {
  ImageSettings,
  WhiteBalancePresets,
  BatchSettings,
  Presets,
  Settings,
  CameraDefaults,
  DngColorDefaults,
};

// "Image Settings", "White Balance Presets", ... as the folders are named on disk.
std::string_view support_folder_name(SupportFolder folder);

// The user's home: $HOME, else the password database's entry.
std::filesystem::path home_folder();

// The user's data folder (Application Support): $XDG_DATA_HOME, else ~/.local/share.
std::filesystem::path user_data_folder();

// user_data_folder() / "Ostravel Rezaruvav", and one of its sub-folders.
std::filesystem::path application_support_folder();
std::filesystem::path support_folder(SupportFolder folder);

// The computer-wide data folders ($XDG_DATA_DIRS, else /usr/local/share and /usr/share),
// each with "Ostravel Rezaruvav" appended, in order of preference.
std::vector<std::filesystem::path> computer_support_folders();

// Where the user defaults live: $XDG_CONFIG_HOME (else ~/.config) / "Ostravel Rezaruvav".
std::filesystem::path preferences_folder();

// The application's own resources: $OR_RESOURCES_DIR; else the ones beside the running program,
// in its build tree or its installed layout; else the configured installation's share folder.
std::filesystem::path resources_folder();

// The resources a program at `program` finds beside it: the build tree's "resources" folder
// above the program's folder, else the installed layout's share folder; none when neither is.
std::optional<std::filesystem::path> resources_folder_beside(const std::filesystem::path& program);

}  // namespace foundation
