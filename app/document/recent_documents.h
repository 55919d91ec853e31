#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace foundation {
class UserDefaults;
}

// The files and folders opened lately, newest first, kept in the preferences under
// "RecentDocuments" so that they outlive the process.
class RecentDocuments {
 public:
  static constexpr size_t kMaximumRecentDocumentCount = 10;

  explicit RecentDocuments(foundation::UserDefaults& defaults) : defaults_(defaults) {}

  // Puts `path` (made absolute) first, once, and drops the oldest beyond the maximum.
  void noteNewRecentDocumentURL(const std::filesystem::path& path);
  std::vector<std::filesystem::path> recentDocumentURLs() const;
  // A folder that no longer gives an image leaves the list.
  void forgetRecentDocumentURL(const std::filesystem::path& path);
  void clearRecentDocuments();

 private:
  foundation::UserDefaults& defaults_;
};

// The menu titles of `paths`: each file or folder name, and where two are alike, the name of
// the folder each lies in after it ("photos — Holiday"), or that folder's path when those are
// alike too.
std::vector<std::string> recentMenuTitles(const std::vector<std::filesystem::path>& paths);
