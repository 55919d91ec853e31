#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/settingspanel/settings_subset.h"
#include "platform/icc/icc_profile.h"

class QVSettings;

// Saved presets: the "Presets" and "Settings" folders of the user's and the computer-wide
// application folders, listed at any depth; presets written into the user's folders only and
// moved to the trash when deleted. Names typed by the user never leave their folder.

inline constexpr std::string_view kSettingsFolderTitle = "Settings";
inline constexpr std::string_view kUserPresetsFolderTitle = "User Presets";
inline constexpr std::string_view kSettingsFolderHeader = "Settings Folder";
inline constexpr std::string_view kFolderHeaderSuffix = " Folder";

// One entry of the saved-presets menu.
struct PresetMenuItem {
  enum class Kind { Preset, FolderHeader, Separator };
  Kind kind = Kind::Separator;
  std::string title;           // preset: the file name without extension; header: its text
  std::filesystem::path path;  // preset only: the file
  bool operator==(const PresetMenuItem&) const = default;
};

// The product folders ("Ostravel Rezaruvav") that hold presets: the user's, then the
// computer-wide one; only those that exist.
std::vector<std::filesystem::path> presetProductFolders();

// The menu of the presets under the product folders, in order: loose presets first, then one
// group per folder with a header between separators; empty groups are left out. Partial presets
// ("kwpre") only with `includeSubsets`.
std::vector<PresetMenuItem> savedPresetsMenu(
    const std::vector<std::filesystem::path>& productFolders, bool includeSubsets);

// Natural order of two paths: case-insensitive, runs of digits compared as numbers.
bool naturalPathLess(const std::string& a, const std::string& b);

// The sub-folders of the user's Presets folder offered for saving (not "User Presets"), by name.
std::vector<std::string> presetSubfolderTitles();

// Creates the sub-folder of the user's Presets folder that a typed name asks for (trimmed, its
// last path component only); its title, or nothing when the name is empty or creation failed.
std::optional<std::string> createPresetSubfolder(std::string_view typedName);

// Where a preset of this folder title and name goes, without extension: the user's Settings
// folder for "Settings", else the title's sub-folder of the user's Presets folder. Nothing when
// the name is empty or the user's application folder cannot be had. Title and name are each
// made one safe file-name component.
std::optional<std::filesystem::path> presetBasePath(std::string_view folderTitle,
                                                    std::string_view name);

// True when a whole or partial preset of the base path exists.
bool presetExists(const std::filesystem::path& basePath);

enum class PresetSaveResult { Saved, NothingChosen, WriteFailed };

// Writes the settings as a preset named after the base path: whole settings as ".kwsf", else a
// partial preset (".kwpre") that carries the chosen groups over default values. The file is
// replaced only once the new one is complete; a failed write leaves the old one.
PresetSaveResult savePreset(const QVSettings& settings, const std::filesystem::path& basePath,
                            SubsetMasks masks);

// The colour profiles of a saved preset as ICC files beside it, named after its base path:
// "_InputProfile.icc" (only for an input profile of kind 0), "_WorkingProfile.icc" and
// "_OutputProfile.icc" (`output`, the application's output profile). Each file is replaced only
// once complete; a missing profile or a failed write is skipped.
void writeProfilesBesidePreset(const QVSettings& settings, const std::filesystem::path& basePath,
                               const IccProfile* output);

// Moves a preset file to the trash, and then its folder when that is left empty; only files
// inside the Presets or Settings folders of `productFolders` are touched. False when the file
// is missing, not a plain file, outside those folders, not deletable, or the move failed.
bool deletePresetFile(const std::filesystem::path& path,
                      const std::vector<std::filesystem::path>& productFolders);
