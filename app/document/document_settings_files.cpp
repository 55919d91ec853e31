/*
 * Keeps the saved settings of one image in whichever place the preferences name. The constructor
 * reads that preference once, so every later call on the same object works on the same place. The
 * main methods first turn away an empty path, then branch: a catalog location is handed to the
 * shared catalog, while the other locations give a pair of files, current and former, that the
 * local helpers probe, load or trash. The alternate methods apply the same helpers to files left
 * outside the catalog.
 */
#include "app/document/document_settings_files.h"

#include <system_error>

#include "app/base/file_names.h"
#include "app/document/image_settings_catalog.h"
#include "app/document/settings_sidecars.h"
#include "platform/foundation/trash.h"
#include "settings/qv_settings.h"

namespace {

namespace fs = std::filesystem;

// The settings of `path`; null, with the reason added to `problems`, when they cannot be used.
std::shared_ptr<QVSettings> load_file(const fs::path& path, std::string* problems) {
  std::string why;
  auto settings = QVSettings::initWithFileAtPath(path, SettingsServices::shared(), &why);
  // Reasons are joined by line breaks, with none before the first, so text the caller already
  // collected stays in front.
  if (!settings && problems)
    *problems += (problems->empty() ? "" : "\n") + settings_file_problem_text(path, why);
  return settings;
}

// A current file that fails to load does not end the search, so the result can be non-null while
// `problems` still tells why the current file was passed over.
std::shared_ptr<QVSettings> load_pair(const SettingsFiles& files, std::string* problems) {
  if (is_settings_file(files.current))
    if (auto settings = load_file(files.current, problems)) return settings;
  if (is_settings_file(files.former)) return load_file(files.former, problems);
  return nullptr;
}

bool has_pair(const SettingsFiles& files) {
  return is_settings_file(files.current) || is_settings_file(files.former);
}

// The trash comes first so the user can get the file back; permanent removal is only the fallback
// when trashing fails. Folders are turned away before either step, because fs::remove would delete
// an empty one.
bool delete_settings_file(const fs::path& path) {
  std::error_code ec;
  if (!file_names::something_at(path)) return true;
  if (fs::is_directory(path, ec)) return false;
  if (foundation::move_to_trash(path)) return true;
  return fs::remove(path, ec);
}

}  // namespace

DocumentSettingsFiles::DocumentSettingsFiles(fs::path image)
    : image_(std::move(image)), location_(image_settings_location()) {}

std::string settings_file_problem_text(const fs::path& path, const std::string& why) {
  return "The settings file \"" + path.string() + "\" could not be used: " + why + ".";
}

std::shared_ptr<QVSettings> DocumentSettingsFiles::read(std::string* problems) const {
  if (image_.empty()) return nullptr;
  if (is_catalog_location(location_))
    return imageSettingsCatalog().newImageSettingsForImageAt(image_, problems);
  return load_pair(settings_files_for(image_, location_), problems);
}

bool DocumentSettingsFiles::exist() const {
  if (image_.empty()) return false;
  if (is_catalog_location(location_)) {
    const auto saved = imageSettingsCatalog().imageSettingsPathForImageAt(image_);
    return saved && is_settings_file(*saved);
  }
  return has_pair(settings_files_for(image_, location_));
}

bool DocumentSettingsFiles::write(const QVSettings& settings) const {
  if (image_.empty()) return false;
  if (is_catalog_location(location_))
    return imageSettingsCatalog().saveImageSettingsForImageAt(image_, settings);
  const SettingsFiles files = settings_files_for(image_, location_);
  std::error_code ec;
  // Only the sub-folder itself is created, not its parents. An error here is not reported on its
  // own; the outcome is that of the save below.
  if (location_ == kSettingsSubfolder && !fs::exists(files.current.parent_path(), ec))
    fs::create_directory(files.current.parent_path(), ec);
  return settings.saveSettingsToFileAtPath(files.current, true);
}

bool DocumentSettingsFiles::remove() const {
  if (image_.empty()) return false;
  if (is_catalog_location(location_))
    return imageSettingsCatalog().deleteImageSettingsForImageAt(image_);
  const SettingsFiles files = settings_files_for(image_, location_);
  const bool former = delete_settings_file(files.former);
  std::error_code ec;
  // The result speaks for the current file, except when a folder stands at its name: that folder
  // is left alone and the former file's result is given instead.
  return fs::is_directory(files.current, ec) ? former : delete_settings_file(files.current);
}

bool DocumentSettingsFiles::alternateExists() const {
  if (image_.empty() || !is_catalog_location(location_)) return false;
  return has_pair(settings_files_for(image_, kSettingsBesideImage)) ||
         has_pair(settings_files_for(image_, kSettingsSubfolder));
}

std::shared_ptr<QVSettings> DocumentSettingsFiles::readAlternate() const {
  if (image_.empty()) return nullptr;
  return load_pair(settings_files_for(image_, kSettingsBesideImage), nullptr);
}

bool DocumentSettingsFiles::removeAlternate() const {
  if (image_.empty()) return false;
  const SettingsFiles beside = settings_files_for(image_, kSettingsBesideImage);
  delete_settings_file(beside.former);
  return delete_settings_file(beside.current);
}
