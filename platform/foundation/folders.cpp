/*
 * Works out where the user's data, preferences, computer-wide data and the program's resources
 * live, from environment variables with fixed fallbacks. The user's paths build on each other,
 * from home_folder() up to support_folder(). Nothing is cached, so a changed variable takes effect
 * at the next call, and no folder is created here.
 */
#include "platform/foundation/folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace foundation {
namespace {

// Variables holding a relative path count as unset, as the base-directory rules ask.
std::filesystem::path absolute_variable(const char* name) {
  const char* value = std::getenv(name);
  if (!value || value[0] != '/') return {};
  return std::filesystem::path(value);
}

}  // namespace

std::string_view support_folder_name(SupportFolder folder) {
  // In the order of SupportFolder.
  static constexpr std::string_view kNames[] = {
      "Image Settings", "White Balance Presets", "Batch Settings",     "Presets",
      "Settings",       "Camera Defaults",       "DNG Color Defaults",
  };
  // The enumerator's value is the index: SupportFolder::Presets is 3 and gives the fourth name. A
  // new enumerator needs its name at the same position, or this reads the wrong entry or past the
  // end.
  return kNames[static_cast<size_t>(folder)];
}

std::filesystem::path home_folder() {
  if (auto home = absolute_variable("HOME"); !home.empty()) return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry gives a return of 0 with found left null, so both are tested. pw_dir
  // points into buffer; the returned path copies it before buffer goes away.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir) {
    return std::filesystem::path(found->pw_dir);
  }
  return std::filesystem::path("/");
}

std::filesystem::path user_data_folder() {
  if (auto data = absolute_variable("XDG_DATA_HOME"); !data.empty()) return data;
  return home_folder() / ".local" / "share";
}

std::filesystem::path application_support_folder() {
  return user_data_folder() / kApplicationFolderName;
}

std::filesystem::path support_folder(SupportFolder folder) {
  return application_support_folder() / support_folder_name(folder);
}

std::vector<std::filesystem::path> computer_support_folders() {
  std::vector<std::filesystem::path> folders;
  const char* value = std::getenv("XDG_DATA_DIRS");
  const std::string dirs = value && value[0] ? value : "/usr/local/share:/usr/share";
  size_t start = 0;
  // The last piece ends at dirs.size(), which moves start one past it and stops the loop: "/a:/b"
  // has starts 0 and 3, then 6. Empty pieces are dropped below.
  while (start <= dirs.size()) {
    size_t stop = dirs.find(':', start);
    if (stop == std::string::npos) stop = dirs.size();
    const std::string dir = dirs.substr(start, stop - start);
    if (!dir.empty() && dir[0] == '/')
      folders.push_back(std::filesystem::path(dir) / kApplicationFolderName);
    start = stop + 1;
  }
  return folders;
}

std::filesystem::path preferences_folder() {
  auto config = absolute_variable("XDG_CONFIG_HOME");
  if (config.empty()) config = home_folder() / ".config";
  return config / kApplicationFolderName;
}

std::optional<std::filesystem::path> resources_folder_beside(const std::filesystem::path& program) {
  // The program sits in <build>/app or <prefix>/bin: one folder up is the build or the prefix.
  const std::filesystem::path above = program.parent_path().parent_path();
  std::error_code ec;
  // The build tree is tried first, so a program run from there uses its own resources.
  for (const std::filesystem::path& folder :
       {above / "resources", above / OR_INSTALLED_RESOURCES_SUBDIR}) {
    if (std::filesystem::is_directory(folder, ec)) return folder;
  }
  return std::nullopt;
}

std::filesystem::path resources_folder() {
  // Taken as given, without a check that the folder exists; an empty value counts as unset.
  if (const char* dir = std::getenv("OR_RESOURCES_DIR"); dir && dir[0]) return dir;
  std::error_code ec;
  // This link names the running executable whatever the current directory or the way it was
  // started.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    if (auto beside = resources_folder_beside(program)) return *beside;
  }
  return OR_INSTALLED_RESOURCES_DIR;
}

}  // namespace foundation
