/*
 * Keeps a short list of opened paths in the preferences and makes menu titles for such a list. The
 * preference is the sole state: noting or forgetting a path reads the list, changes the copy and
 * writes it back whole. Both pass the path through absolutePath first, so that they compare the
 * same form.
 */
#include "app/document/recent_documents.h"

#include <algorithm>
#include <string>
#include <system_error>

#include "platform/foundation/user_defaults.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kRecentDocumentsKey = "RecentDocuments";
constexpr const char* kPlaceSeparator = " \u2014 ";

// Absolute, and without a trailing separator, so that a folder is one entry however named.
fs::path absolutePath(const fs::path& path) {
  std::error_code ec;
  // lexically_normal works on the text alone: "/a/./b/../c" becomes "/a/c", and symbolic links are
  // not resolved.
  fs::path absolute = fs::absolute(path, ec).lexically_normal();
  if (ec) return {};
  // "/photos/" has an empty last name and the parent path "/photos"; the root is left as it is.
  if (!absolute.has_filename() && absolute != absolute.root_path()) absolute = absolute.parent_path();
  return absolute;
}

void store(foundation::UserDefaults& defaults, const std::vector<fs::path>& paths) {
  foundation::PlistArray stored;
  for (const fs::path& entry : paths) stored.emplace_back(entry.string());
  defaults.set(kRecentDocumentsKey, std::move(stored));
}

// A path's last name; a folder noted with a trailing separator has an empty one.
std::string nameOf(const fs::path& path) {
  return path.has_filename() ? path.filename().string() : path.parent_path().filename().string();
}

// The folder a path lies in.
fs::path placeOf(const fs::path& path) {
  return (path.has_filename() ? path : path.parent_path()).parent_path();
}

}  // namespace

std::vector<fs::path> RecentDocuments::recentDocumentURLs() const {
  std::vector<fs::path> paths;
  const auto stored = defaults_.array_for_key(kRecentDocumentsKey);
  if (!stored) return paths;
  for (const foundation::PlistValue& value : *stored) {
    const std::string* text = value.as_string();
    // Entries that are not text or are empty are skipped and do not count towards the maximum.
    if (text && !text->empty() && paths.size() < kMaximumRecentDocumentCount)
      paths.emplace_back(*text);
  }
  return paths;
}

void RecentDocuments::noteNewRecentDocumentURL(const fs::path& path) {
  fs::path absolute = absolutePath(path);
  if (absolute.empty()) return;
  std::vector<fs::path> paths = recentDocumentURLs();
  // Erased before the insert, so a path noted again moves to the front instead of appearing twice,
  // and before `absolute` is moved from.
  std::erase(paths, absolute);
  paths.insert(paths.begin(), std::move(absolute));
  if (paths.size() > kMaximumRecentDocumentCount) paths.resize(kMaximumRecentDocumentCount);
  store(defaults_, paths);
}

void RecentDocuments::forgetRecentDocumentURL(const fs::path& path) {
  const fs::path absolute = absolutePath(path);
  std::vector<fs::path> paths = recentDocumentURLs();
  // The preference is written only when an entry was really removed.
  if (absolute.empty() || std::erase(paths, absolute) == 0) return;
  store(defaults_, paths);
}

void RecentDocuments::clearRecentDocuments() { defaults_.remove(kRecentDocumentsKey); }

std::vector<std::string> recentMenuTitles(const std::vector<fs::path>& paths) {
  std::vector<std::string> titles;
  for (const fs::path& path : paths) {
    const std::string name = nameOf(path);
    const std::string place = nameOf(placeOf(path));
    bool nameShared = false, placeShared = false;
    for (const fs::path& other : paths) {
      if (&other == &path || nameOf(other) != name) continue;
      nameShared = true;
      // Decided for each entry on its own: of /a/x/p, /b/x/p and /c/y/p the first two share the
      // folder name x and show the paths /a/x and /b/x, while the third shows just y.
      placeShared = placeShared || nameOf(placeOf(other)) == place;
    }
    if (!nameShared) {
      titles.push_back(name);
      continue;
    }
    titles.push_back(name + kPlaceSeparator + (placeShared ? placeOf(path).string() : place));
  }
  return titles;
}
