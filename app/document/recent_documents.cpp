#include "app/document/recent_documents.h"

#include <algorithm>
#include <string>
#include <system_error>

#include "platform/foundation/user_defaults.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kRecentDocumentsKey = "RecentDocuments";

}  // namespace

std::vector<fs::path> RecentDocuments::recentDocumentURLs() const {
  std::vector<fs::path> paths;
  const auto stored = defaults_.array_for_key(kRecentDocumentsKey);
  if (!stored) return paths;
  for (const foundation::PlistValue& value : *stored) {
    const std::string* text = value.as_string();
    if (text && !text->empty() && paths.size() < kMaximumRecentDocumentCount)
      paths.emplace_back(*text);
  }
  return paths;
}

void RecentDocuments::noteNewRecentDocumentURL(const fs::path& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec).lexically_normal();
  if (ec || absolute.empty()) return;
  std::vector<fs::path> paths = recentDocumentURLs();
  std::erase(paths, absolute);
  paths.insert(paths.begin(), std::move(absolute));
  if (paths.size() > kMaximumRecentDocumentCount) paths.resize(kMaximumRecentDocumentCount);
  foundation::PlistArray stored;
  for (const fs::path& entry : paths) stored.emplace_back(entry.string());
  defaults_.set(kRecentDocumentsKey, std::move(stored));
}

void RecentDocuments::clearRecentDocuments() { defaults_.remove(kRecentDocumentsKey); }
