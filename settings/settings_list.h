#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "settings/qv_settings.h"

// The named settings presets: those shipped in the resources' "DefaultSettings" folder and the
// user's settings files in the Settings folders, each under a display name unique across both.
// The lists are read once; only adding and deleting change them. Callers use the instance from
// one thread at a time.
class QVSettingsList {
 public:
  // The one instance, reading the shipped folder and the user's and the computer-wide
  // Settings folders on first use.
  static QVSettingsList& sharedSettingsList();

  // Presets read from `shippedFolder` and `userFolders` (in this order; missing ones skipped).
  QVSettingsList(std::filesystem::path shippedFolder, std::vector<std::filesystem::path> userFolders,
                 std::shared_ptr<SettingsServices> services = SettingsServices::shared());
  QVSettingsList(const QVSettingsList&) = delete;
  QVSettingsList& operator=(const QVSettingsList&) = delete;

  // Fills both lists from the folders.
  void findSettingsFiles();

  // Display names, ordered without regard to case.
  std::vector<std::string> defaultSettingsNameList() const;
  std::vector<std::string> settingsNameList() const;

  // The preset of that name, shipped first; null when neither list has it or it cannot be read.
  std::shared_ptr<QVSettings> loadSettingsFile(const std::string& name) const;
  // The path of a user preset; shipped presets are not answered.
  std::optional<std::filesystem::path> settingsFilePath(const std::string& name) const;
  // Moves a user preset's file to the trash (or deletes it) and forgets it.
  void deleteSettingsFile(const std::string& name);
  bool hasSettingsAtPath(const std::filesystem::path& path) const;
  // Lists the file at `path` (replacing an entry of that path) under a unique form of the
  // settings' name, and answers that name.
  std::string addSettingsToList(const QVSettings& settings, const std::filesystem::path& path);

 private:
  using NameList = std::map<std::string, std::filesystem::path>;

  // `name`, or the first of name-01, name-02 ... that none of the lists (and, for user
  // presets, the reserved names) holds.
  std::string uniqueName(const std::string& name, bool userPreset) const;

  const std::filesystem::path shippedFolder_;
  const std::vector<std::filesystem::path> userFolders_;
  const std::shared_ptr<SettingsServices> services_;
  NameList defaultSettingsList_;
  NameList settingsList_;
};
