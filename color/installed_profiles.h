#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The ICC profiles installed in the profile folders, as the catalogue needs them.
struct InstalledProfile {
  std::filesystem::path file;
  uint32_t device_class = 0;
  uint32_t color_space = 0;
  uint32_t pcs = 0;
  std::optional<std::string> description;
};

// Lists the profiles ('.icc' and '.icm' files that open as profiles) in the folders and their
// sub-folders, folder by folder in the order given and by path within each, and keeps a seed
// that changes exactly when that list changes: a profile added, removed or rewritten. Files
// already read are not read again while their size and time stay the same.
class InstalledProfileScanner {
 public:
  explicit InstalledProfileScanner(std::vector<std::filesystem::path> folders);

  // Scans again; the new seed, and the profiles in `profiles`.
  uint32_t scan(std::vector<InstalledProfile>& profiles);

  const std::vector<std::filesystem::path>& folders() const { return folders_; }

 private:
  struct Seen {
    uintmax_t size = 0;
    int64_t modified = 0;
    std::optional<InstalledProfile> profile;  // none: not a profile
  };

  std::vector<std::filesystem::path> folders_;
  std::map<std::filesystem::path, Seen> seen_;
};

// Limits of the folder walk: real profile folders are shallow and hold a few hundred files.
inline constexpr int kProfileFolderMaxDepth = 8;
inline constexpr size_t kProfileFolderMaxFiles = 4096;
