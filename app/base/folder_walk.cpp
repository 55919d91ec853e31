/*
 * Walks a folder depth first, using a stack of sorted listings instead of recursion. Entering a
 * folder lists it whole and pushes it; next takes entries from the top listing and returns to the
 * parent's position once that is used up.
 */
#include "app/base/folder_walk.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <system_error>

#include "app/base/openable_types.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> entriesByName(const fs::path& folder) {
  std::vector<fs::path> entries;
  std::error_code ec;
  for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec))
    entries.push_back(it->path());
  std::sort(entries.begin(), entries.end(), [](const fs::path& a, const fs::path& b) {
    const std::string x = a.filename().string(), y = b.filename().string();
    const int order = strcasecmp(x.c_str(), y.c_str());
    // Names equal but for case are ordered by exact bytes, "A.jpg" before "a.jpg", so the order
    // never depends on the listing.
    return order != 0 ? order < 0 : x < y;
  });
  return entries;
}

}  // namespace

FolderWalk::FolderWalk(const fs::path& folder, bool subfolders) : subfolders_(subfolders) {
  enter(folder);
}

void FolderWalk::enter(const fs::path& folder) {
  // Device and inode name a folder whatever path or link reaches it, bind mounts included.
  struct stat status {};
  // A folder that cannot be reached is passed over; if it is the first one, the walk is simply
  // empty.
  if (::stat(folder.c_str(), &status) != 0) return;
  if (!entered_.emplace(status.st_dev, status.st_ino).second) return;
  open_.push_back({entriesByName(folder), 0});
}

std::optional<fs::path> FolderWalk::next() {
  while (!open_.empty()) {
    Listing& listing = open_.back();
    if (listing.next == listing.entries.size()) {
      open_.pop_back();
      continue;
    }
    // A copy, with the position already advanced: enter may grow open_, which would invalidate
    // listing and references into it.
    const fs::path entry = listing.entries[listing.next++];
    if (lowerExtension(entry) == "rtfd") continue;
    std::error_code ec;
    const fs::file_status status = fs::status(entry, ec);
    // Pipes, sockets, devices and broken links hold no image; a pipe would block its reader.
    if (fs::is_regular_file(status)) return entry;
    if (fs::is_directory(status) && subfolders_) enter(entry);
  }
  return std::nullopt;
}
