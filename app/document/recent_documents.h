#pragma once

#include <cstddef>
#include <filesystem>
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
  void clearRecentDocuments();

 private:
  foundation::UserDefaults& defaults_;
};
