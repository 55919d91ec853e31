/*
 * Walks the profile folders, describes the files that open as profiles and folds their paths,
 * sizes and times into a seed. Each scan builds a fresh cache from the previous one, so entries of
 * files that have gone drop out by themselves. A scan replaces the cache without a lock, so two
 * scans of one scanner must not overlap.
 */
#include "color/installed_profiles.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "platform/icc/icc_profile.h"

namespace fs = std::filesystem;

namespace {

// Ignores case, so "Photo.ICC" passes. The lambda takes an unsigned char because std::tolower is
// undefined for negative values.
bool hasProfileExtension(const fs::path& file) {
  std::string extension = file.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".icc" || extension == ".icm";
}

// The profile files under `folder`, by path.
std::vector<fs::path> profileFiles(const fs::path& folder, size_t room) {
  std::vector<fs::path> files;
  std::error_code error;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
  // An error while advancing ends the walk but keeps the files found so far. The limit cuts in
  // directory order, before the sort.
  for (; !error && it != fs::recursive_directory_iterator() && files.size() < room;
       it.increment(error)) {
    // Entries directly in the folder have depth 0, so files at depth 8 are still listed but
    // directories there are not entered.
    if (it.depth() >= kProfileFolderMaxDepth) it.disable_recursion_pending();
    // Kept apart from `error`, so that one file whose type can't be read does not end the walk.
    std::error_code type_error;
    if (it->is_regular_file(type_error) && hasProfileExtension(it->path())) {
      files.push_back(it->path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// FNV-1a over the bytes of the listed files' identities.
class Seed {
 public:
  void add(const void* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
      hash_ ^= static_cast<const unsigned char*>(data)[i];
      hash_ *= 16777619u;
    }
  }
  uint32_t value() const { return hash_; }

 private:
  uint32_t hash_ = 2166136261u;
};

}  // namespace

InstalledProfileScanner::InstalledProfileScanner(std::vector<fs::path> folders)
    : folders_(std::move(folders)) {}

uint32_t InstalledProfileScanner::scan(std::vector<InstalledProfile>& profiles) {
  profiles.clear();
  std::map<fs::path, Seen> seen;
  Seed seed;
  size_t files = 0;
  for (const fs::path& folder : folders_) {
    // The file limit is shared by all folders; no call returns more than the room left, so the
    // subtraction can't wrap.
    for (const fs::path& file : profileFiles(folder, kProfileFolderMaxFiles - files)) {
      ++files;
      std::error_code error;
      const uintmax_t size = fs::file_size(file, error);
      if (error) continue;
      const int64_t modified = fs::last_write_time(file, error).time_since_epoch().count();
      if (error) continue;

      Seen entry;
      const auto known = seen_.find(file);
      if (known != seen_.end() && known->second.size == size &&
          known->second.modified == modified) {
        entry = known->second;
      } else {
        // The entry is kept even when the file does not open as a profile, so such a file is not
        // tried again until its size or time changes.
        entry.size = size;
        entry.modified = modified;
        if (IccProfileHandle profile = icc_profile_create_from_file(file)) {
          const IccProfileHeader header = icc_profile_header(profile.get());
          entry.profile = InstalledProfile{file, header.device_class, header.color_space,
                                           header.pcs, icc_profile_description(profile.get())};
        }
      }
      if (entry.profile) {
        const std::string name = file.string();
        // The extra byte is the string's terminating null, which separates the path from the size
        // that follows.
        seed.add(name.data(), name.size() + 1);
        seed.add(&size, sizeof size);
        seed.add(&modified, sizeof modified);
        profiles.push_back(*entry.profile);
      }
      seen.emplace(file, std::move(entry));
    }
  }
  seen_ = std::move(seen);
  return seed.value();
}
