/*
 * Finds the applications that can open a MIME type. forMimeType first reads the mimeapps.list
 * files in order of precedence into a list of preferred ids and a set of removed ones, then
 * indexes the .desktop files of the application folders by id. The preferred ids are resolved
 * through that index first, and the remaining entries that declare the type follow by name.
 * Unreadable files and absent folders simply contribute nothing.
 */
#include "app/base/desktop_applications.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr size_t kMostEntries = 20000;  // a bound on what one desktop can hold

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

fs::path homeFolder(const char* variable, const char* fallback) {
  if (const std::string set = environment(variable); !set.empty()) return set;
  return fs::path(environment("HOME")) / fallback;
}

std::vector<fs::path> folderList(const char* variable, const char* fallback) {
  // An unset and an empty variable both arrive as an empty string, so both take the fallback.
  // Empty parts are skipped below: "/a::/b" gives two folders.
  std::string value = environment(variable);
  if (value.empty()) value = fallback;
  std::vector<fs::path> folders;
  std::stringstream stream(value);
  for (std::string folder; std::getline(stream, folder, ':');)
    if (!folder.empty()) folders.emplace_back(folder);
  return folders;
}

// One mimeapps.list's three groups: MIME type to desktop ids.
struct Associations {
  std::map<std::string, std::vector<std::string>> defaults, added, removed;
};

void readMimeApps(const fs::path& file, Associations& into) {
  std::ifstream in(file);
  // Null outside the three known groups, which makes the lines of any other group fall through
  // unread.
  std::map<std::string, std::vector<std::string>>* group = nullptr;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      group = line == "[Default Applications]"   ? &into.defaults
              : line == "[Added Associations]"   ? &into.added
              : line == "[Removed Associations]" ? &into.removed
                                                 : nullptr;
      continue;
    }
    const size_t equals = line.find('=');
    if (!group || equals == std::string::npos) continue;
    // Ids are appended, so a type repeated within a group adds to its earlier ids.
    // "image/png=a.desktop;b.desktop;" gives two ids, as the empty piece is dropped.
    std::vector<std::string>& ids = (*group)[line.substr(0, equals)];
    std::stringstream stream(line.substr(equals + 1));
    for (std::string id; std::getline(stream, id, ';');)
      if (!id.empty()) ids.push_back(id);
  }
}

// Every .desktop file by its id (the path below the folder, "/" turned into "-"); the first
// folder to hold an id wins.
std::map<std::string, fs::path> desktopFiles(const std::vector<fs::path>& folders) {
  std::map<std::string, fs::path> files;
  size_t seen = 0;
  for (const fs::path& folder : folders) {
    std::error_code ec;
    // A folder that can't be opened sets `ec` and ends its own loop; the search goes on with the
    // next folder, which starts with a fresh code.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      // The count runs across all folders and includes subfolders and other files. Past the bound,
      // the entries found so far are returned.
      if (++seen > kMostEntries) return files;
      if (it->path().extension() != ".desktop" || !it->is_regular_file(ec)) continue;
      // "office/writer.desktop" below the folder becomes the id "office-writer.desktop".
      std::string id = it->path().lexically_relative(folder).string();
      std::replace(id.begin(), id.end(), '/', '-');
      // emplace leaves an existing id alone, which is what lets the earlier folder win.
      files.emplace(id, it->path());
    }
  }
  return files;
}

}  // namespace

namespace desktop_applications {

std::vector<fs::path> applicationFolders() {
  // The order matters to desktopFiles and to the lists in forMimeType: the user's own folder has
  // to come before the shared ones.
  std::vector<fs::path> folders = {homeFolder("XDG_DATA_HOME", ".local/share") / "applications"};
  for (const fs::path& data : folderList("XDG_DATA_DIRS", "/usr/local/share:/usr/share"))
    folders.push_back(data / "applications");
  return folders;
}

std::vector<DesktopEntry> forMimeType(const std::string& mimeType) {
  const std::vector<fs::path> folders = applicationFolders();
  // Earlier lists win: the user's configuration, the system's, then the data folders'.
  std::vector<fs::path> lists = {homeFolder("XDG_CONFIG_HOME", ".config") / "mimeapps.list"};
  for (const fs::path& config : folderList("XDG_CONFIG_DIRS", "/etc/xdg"))
    lists.push_back(config / "mimeapps.list");
  for (const fs::path& folder : folders) lists.push_back(folder / "mimeapps.list");
  std::vector<std::string> preferred;
  std::set<std::string> removed;
  for (const fs::path& list : lists) {
    Associations associations;
    readMimeApps(list, associations);
    // A list's removals apply to its own additions and to those of the lists after it.
    if (const auto found = associations.removed.find(mimeType); found != associations.removed.end())
      removed.insert(found->second.begin(), found->second.end());
    // The order is list by list, defaults before additions within each, so an addition in the
    // user's list precedes a default in a system list.
    for (const auto* group : {&associations.defaults, &associations.added})
      if (const auto found = group->find(mimeType); found != group->end())
        for (const std::string& id : found->second)
          if (!removed.count(id)) preferred.push_back(id);
  }

  const std::map<std::string, fs::path> files = desktopFiles(folders);
  std::vector<DesktopEntry> result;
  std::set<std::string> taken;
  const auto add = [&](const std::string& id, bool associated) {
    const auto file = files.find(id);
    // `taken` keeps an id that is both a default and an addition from appearing twice. Removals
    // are checked here just for entries found by their own MimeType line; preferred ids were
    // already filtered against the lists up to their own, and a later list must not undo them.
    if (file == files.end() || taken.count(id) || (!associated && removed.count(id))) return;
    std::optional<DesktopEntry> entry = desktop_entry::read(file->second);
    if (!entry || !entry->isApplication || entry->hidden) return;
    if (!desktop_entry::argumentsFor(*entry, "/")) return;  // it cannot be given a file safely
    // An associated application needn't declare the type itself; the others must.
    const bool handles = std::count(entry->mimeTypes.begin(), entry->mimeTypes.end(), mimeType);
    if (!associated && !handles) return;
    taken.insert(id);
    result.push_back(std::move(*entry));
  };
  for (const std::string& id : preferred) add(id, true);
  // Marks where the preferred entries end, so that the sort by name leaves their order untouched.
  // Entries of equal name stay in id order, the order of the map.
  const size_t associatedCount = result.size();
  for (const auto& [id, path] : files) add(id, false);
  std::stable_sort(result.begin() + std::ptrdiff_t(associatedCount), result.end(),
                   [](const DesktopEntry& a, const DesktopEntry& b) { return a.name < b.name; });
  return result;
}

}  // namespace desktop_applications
