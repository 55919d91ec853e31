/*
 * Finds and stores settings files in the user's folder, the computer-wide folder and the
 * application's resources. getSettingsFolderPathForDomain turns a domain into a folder, and
 * findInDomains searches the two domains in order. Camera defaults are sought there from the most
 * specific name to the least, then among the shipped files. Whichever path is found goes to
 * initWithFileAtPath, and saving goes through saveSettingsToFileAtPath, so this code deals with
 * places and names and not with contents.
 */
#include <string>
#include <system_error>
#include <vector>

#include "platform/foundation/folders.h"
#include "settings/qv_settings.h"
#include "settings/settings_file_names.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kShippedDefaultsFolder = "CameraDefaults";
constexpr std::string_view kCameraDefaultExtension = ".qmsf";

// The error_code overload keeps a missing or unreadable path from throwing; it simply counts as no
// folder. isFile works the same way.
bool isFolder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

bool isFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

bool makeDirectories(const fs::path& path) {
  std::error_code error;
  fs::create_directories(path, error);
  // create_directories returns false when the folder is already there, so its result is ignored
  // and success is judged by the error code and a fresh check.
  return !error && isFolder(path);
}

// The domain's data folder (Application Support); the computer-wide domain is the first
// folder of the system's data-folder list.
std::optional<fs::path> supportFolderForDomain(int domain) {
  fs::path folder;
  if (domain == QVSettings::kUserDomain) {
    folder = foundation::user_data_folder();
  } else if (domain == QVSettings::kLocalDomain) {
    const std::vector<fs::path> computer = foundation::computer_support_folders();
    if (computer.empty()) return std::nullopt;
    // The caller appends kApplicationFolderName itself, so the parent of the listed folder is what
    // has to be returned.
    folder = computer.front().parent_path();
  } else {
    return std::nullopt;
  }
  if (!isFolder(folder) && !makeDirectories(folder)) return std::nullopt;
  return folder;
}

std::optional<fs::path> existingFile(const std::optional<fs::path>& folder,
                                      const std::string& name) {
  if (!folder) return std::nullopt;
  fs::path path = *folder / name;
  if (!isFile(path)) return std::nullopt;
  return path;
}

// The file in the user's folder, else in the computer-wide one; neither folder is created.
std::optional<fs::path> findInDomains(bool defaultsFolder, const std::string& name) {
  // The order gives the user's file priority over a computer-wide one of the same name.
  for (const int domain : {QVSettings::kUserDomain, QVSettings::kLocalDomain}) {
    if (auto path = existingFile(
            QVSettings::getSettingsFolderPathForDomain(domain, defaultsFolder, false), name)) {
      return path;
    }
  }
  return std::nullopt;
}

}  // namespace

// Returns the folder just when it exists or could be created; otherwise the result is nullopt.
// With createFolder false, a missing product or target folder ends the call without either being
// made. An unknown domain also gives nullopt.
std::optional<fs::path> QVSettings::getSettingsFolderPathForDomain(int domain, bool defaultsFolder,
                                                                   bool createFolder) {
  const std::optional<fs::path> support = supportFolderForDomain(domain);
  if (!support) return std::nullopt;
  const fs::path product = *support / foundation::kApplicationFolderName;
  const fs::path target = product / foundation::support_folder_name(
                                        defaultsFolder ? foundation::SupportFolder::CameraDefaults
                                                       : foundation::SupportFolder::Settings);
  if (!isFolder(product)) {
    if (!createFolder || !makeDirectories(product)) return std::nullopt;
  }
  if (isFolder(target)) return target;
  if (createFolder && makeDirectories(target)) return target;
  return std::nullopt;
}

std::optional<fs::path> QVSettings::getDefaultSettingsPathForCamera(std::string_view make,
                                                                    std::string_view model) {
  const fs::path folder = foundation::resources_folder() / kShippedDefaultsFolder;
  const auto shipped = [&folder](std::string_view name) -> std::optional<fs::path> {
    const std::string component = settingsNameComponent(name);
    // An empty name would otherwise turn into a search for a file called just ".qmsf".
    if (component.empty()) return std::nullopt;
    return existingFile(folder, component + std::string(kCameraDefaultExtension));
  };
  // Tries the full model name, then the name cut at a known suffix, then the fallback. For "X
  // (DNG-RAW)" of a make without its own default that means "X (DNG-RAW).qmsf", "X.qmsf" and
  // "GenericDNG_RAW.qmsf".
  if (auto path = shipped(model)) return path;
  for (const std::string_view suffix : {" (PixelShift)", " (DNG-RAW)", " (DNG-Linear)"}) {
    const size_t at = model.find(suffix);
    if (at == std::string_view::npos) continue;
    if (auto path = shipped(model.substr(0, at))) return path;
  }
  return shipped(cameraDefaultFallbackName(make, model));
}

std::shared_ptr<QVSettings> QVSettings::initWithCameraDefault(
    std::string_view make, std::string_view model, std::optional<int64_t> iso,
    std::shared_ptr<SettingsServices> services) {
  const std::string model_name = settingsNameComponent(model);
  std::optional<fs::path> found;
  if (!model_name.empty()) {
    if (iso) {
      const int32_t start = cameraDefaultIsoStart(*iso);
      const std::span<const int32_t> series = cameraDefaultIsoSeries();
      // Walks the ascending series backwards from the start value, so the nearest lower ISO wins.
      // An ISO of 450 starts at 400 and then tries 320, 250 and on down to 50; at each step both
      // domains are searched before the next value. The name without an ISO comes after all of
      // these.
      for (auto value = series.rbegin(); value != series.rend() && !found; ++value) {
        if (*value > start) continue;
        found = findInDomains(true, model_name + "_ISO" + std::to_string(*value) +
                                          std::string(kCameraDefaultExtension));
      }
    }
    if (!found) found = findInDomains(true, model_name + std::string(kCameraDefaultExtension));
  }
  if (!found) found = getDefaultSettingsPathForCamera(make, model);
  if (!found) return nullptr;
  // A found file that cannot be read ends the search.
  return initWithFileAtPath(*found, std::move(services));
}

// Replaces an existing default of the same name in the user's folder, creating that folder if
// needed. A name that ends in "_ISO400" is the form initWithCameraDefault looks for at that ISO.
bool QVSettings::saveSettingsToCameraDefaults(std::string_view fileName) const {
  const std::string name = settingsNameComponent(fileName);
  if (name.empty()) return false;
  const std::optional<fs::path> folder = getSettingsFolderPathForDomain(kUserDomain, true, true);
  if (!folder) return false;
  // ".qmsf" is a recognised settings extension, so the save keeps this name as it is and the
  // search can find it again.
  return saveSettingsToFileAtPath(*folder / (name + std::string(kCameraDefaultExtension)), true);
}

std::shared_ptr<QVSettings> QVSettings::initWithFileNameInAppSupport(
    std::string_view fileName, std::shared_ptr<SettingsServices> services) {
  // Cleaning turns "/" into "_", so the name selects a file directly inside the settings folder
  // and not a path below or above it.
  std::string name = settingsNameComponent(fileName);
  if (name.empty()) return nullptr;
  // A name given with a settings extension is used unchanged; "soft" becomes "soft.qmsf", while
  // "soft.kwsf" stays.
  if (!hasSettingsExtension(name)) name += kCameraDefaultExtension;
  const std::optional<fs::path> found = findInDomains(false, name);
  if (!found) return nullptr;
  return initWithFileAtPath(*found, std::move(services));
}
