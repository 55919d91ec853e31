/*
 * Keeps two tables from display name to file path, one of shipped presets and one of the user's,
 * and answers lookups, additions and deletions from them. Construction walks the folders and reads
 * each preset file for its name, keeping only the path; loading a preset reads its file again.
 * Shipped files are listed first, so that the user's names can be fitted around theirs. Later
 * additions and deletions touch the user table alone.
 */
#include "settings/settings_list.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <system_error>

#include "platform/foundation/folders.h"
#include "platform/foundation/trash.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kShippedPresetsFolder = "DefaultSettings";
constexpr const char* kPresetExtension = ".qmsf";
constexpr const char* kPackageExtension = ".rtfd";
// The settings panel's own entries; no user preset takes them.
constexpr const char* kReservedNames[] = {"Custom", "Image Settings"};

std::string lowercase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Only the path's side is lowercased, so `extension` must be given in lower case with its dot.
bool hasExtension(const fs::path& path, const char* extension) {
  return lowercase(path.extension().string()) == extension;
}

// Preset files below `folder`, packages not entered, in name order so that the suffixes given
// do not depend on the order the file system lists them in.
std::vector<fs::path> presetFiles(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code error;
  fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied,
                                        error);
  // A missing folder sets `error` in the constructor above, so the loop is skipped and the result
  // is empty. An error while advancing ends the walk but keeps the files found so far.
  for (const fs::recursive_directory_iterator end; !error && walk != end; walk.increment(error)) {
    if (walk->is_directory(error) && hasExtension(walk->path(), kPackageExtension)) {
      walk.disable_recursion_pending();
    } else if (walk->is_regular_file(error) && hasExtension(walk->path(), kPresetExtension)) {
      files.push_back(walk->path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> sortedNames(const std::map<std::string, fs::path>& list) {
  std::vector<std::string> names;
  for (const auto& entry : list) names.push_back(entry.first);
  // The map's order is case-sensitive and puts "Zebra" before "apple". The stable sort leaves
  // names that differ only in case in map order, "Fade" before "fade".
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return lowercase(a) < lowercase(b);
  });
  return names;
}

}  // namespace

QVSettingsList& QVSettingsList::sharedSettingsList() {
  static QVSettingsList list = [] {
    std::vector<fs::path> folders;
    // The user's folder goes before the computer-wide one, so when both hold a preset of the same
    // name, the user's file keeps the plain name and the other gets the suffix.
    for (const int domain : {QVSettings::kUserDomain, QVSettings::kLocalDomain})
      if (auto folder = QVSettings::getSettingsFolderPathForDomain(domain, false, false))
        folders.push_back(*folder);
    return QVSettingsList(foundation::resources_folder() / kShippedPresetsFolder,
                          std::move(folders));
  }();
  return list;
}

QVSettingsList::QVSettingsList(fs::path shippedFolder, std::vector<fs::path> userFolders,
                               std::shared_ptr<SettingsServices> services)
    : shippedFolder_(std::move(shippedFolder)),
      userFolders_(std::move(userFolders)),
      services_(std::move(services)) {
  findSettingsFiles();
}

std::string QVSettingsList::uniqueName(const std::string& name, bool userPreset) const {
  const auto taken = [&](const std::string& candidate) {
    if (defaultSettingsList_.contains(candidate)) return true;
    // Shipped presets are checked against shipped names alone, and may take a reserved name.
    if (!userPreset) return false;
    return settingsList_.contains(candidate) ||
           std::any_of(std::begin(kReservedNames), std::end(kReservedNames),
                       [&](const char* reserved) { return candidate == reserved; });
  };
  std::string candidate = name;
  // Each try extends the original name, not the last candidate. With "Portrait" shipped, two user
  // files of that name become "Portrait-01" and "Portrait-02"; the number has at least two digits,
  // so 100 gives "-100".
  for (int counter = 1; taken(candidate); ++counter) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "-%.2d", counter);
    candidate = name + suffix;
  }
  return candidate;
}

// Expects empty tables, as the constructor provides, since it adds without clearing. Files that
// yield no record or no name are passed over.
void QVSettingsList::findSettingsFiles() {
  for (const fs::path& file : presetFiles(shippedFolder_)) {
    const auto settings = QVSettings::initWithFileAtPath(file, services_);
    if (settings && settings->name())
      defaultSettingsList_.emplace(uniqueName(*settings->name(), false), file);
  }
  for (const fs::path& folder : userFolders_) {
    for (const fs::path& file : presetFiles(folder)) {
      const auto settings = QVSettings::initWithFileAtPath(file, services_);
      if (settings && settings->name())
        settingsList_.emplace(uniqueName(*settings->name(), true), file);
    }
  }
}

std::vector<std::string> QVSettingsList::defaultSettingsNameList() const {
  return sortedNames(defaultSettingsList_);
}

std::vector<std::string> QVSettingsList::settingsNameList() const {
  return sortedNames(settingsList_);
}

std::shared_ptr<QVSettings> QVSettingsList::loadSettingsFile(const std::string& name) const {
  for (const NameList* list : {&defaultSettingsList_, &settingsList_}) {
    const auto found = list->find(name);
    if (found != list->end()) return QVSettings::initWithFileAtPath(found->second, services_);
  }
  return nullptr;
}

std::optional<fs::path> QVSettingsList::settingsFilePath(const std::string& name) const {
  const auto found = settingsList_.find(name);
  if (found == settingsList_.end()) return std::nullopt;
  return found->second;
}

void QVSettingsList::deleteSettingsFile(const std::string& name) {
  const auto found = settingsList_.find(name);
  if (found == settingsList_.end()) return;
  // Copied before the erase, which destroys the entry `found` refers to.
  const fs::path file = found->second;
  settingsList_.erase(found);
  if (!foundation::move_to_trash(file)) {
    std::error_code error;
    fs::remove(file, error);
  }
}

bool QVSettingsList::hasSettingsAtPath(const fs::path& path) const {
  return std::any_of(settingsList_.begin(), settingsList_.end(),
                     [&](const auto& entry) { return entry.second == path; });
}

std::string QVSettingsList::addSettingsToList(const QVSettings& settings, const fs::path& path) {
  // The old entry has to go first: its name would otherwise count as taken, and saving "Portrait"
  // again to the same path would list it as "Portrait-01".
  std::erase_if(settingsList_, [&](const auto& entry) { return entry.second == path; });
  const std::string name = uniqueName(settings.name().value_or(""), true);
  settingsList_.emplace(name, path);
  return name;
}
