/*
 * Lists saved presets from folder trees as menu entries, and names, writes and trashes the files
 * behind them. For the menu, the trees are flattened into entry lists, the lists are sorted by
 * depth and name, and MenuGroups reads the sorted order as groups: a preset belongs to the last
 * folder entry before it. Saving takes two steps, first an extensionless path from presetBasePath,
 * then the write by savePreset, which creates missing folders. Typed names are cut down to one
 * path component before they are joined to a folder. Directory calls use the error_code overloads,
 * so failures there come back as shorter lists, nothing or false.
 */
#include "app/settingspanel/presets_store.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <system_error>

#include "app/base/file_names.h"
#include "platform/foundation/folders.h"
#include "platform/foundation/trash.h"
#include "platform/foundation/whole_file.h"
#include "settings/profile_kinds.h"
#include "settings/qv_settings.h"
#include "settings/settings_file_names.h"

namespace fs = std::filesystem;

namespace {

struct FolderEntry {
  fs::path path;
  bool isFolder = false;
};

bool isFolder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

bool isHidden(const fs::path& path) {
  const std::string name = path.filename().string();
  return !name.empty() && name.front() == '.';
}

fs::path presetsFolderOf(const fs::path& productFolder) {
  return productFolder / foundation::support_folder_name(foundation::SupportFolder::Presets);
}

fs::path settingsFolderOf(const fs::path& productFolder) {
  return productFolder / foundation::support_folder_name(foundation::SupportFolder::Settings);
}

// Every file and folder under `root` at any depth, hidden ones and their contents left out.
void collectEntries(const fs::path& root, std::vector<FolderEntry>& entries) {
  if (!isFolder(root)) return;
  std::error_code error;
  // With its default options the iterator does not descend into symbolic links to folders, though
  // such a link is still recorded as a folder entry. An error ends the walk and keeps the entries
  // found so far.
  fs::recursive_directory_iterator it(root, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (isHidden(it->path())) {
      // Skipping the entry alone would still let the iterator go into a hidden folder, so the
      // pending descent is cancelled too.
      if (it->is_directory(error)) it.disable_recursion_pending();
      continue;
    }
    entries.push_back({it->path(), it->is_directory(error)});
  }
}

// Shallower entries first, a folder after the files beside it and just before its own files.
void sortEntries(std::vector<FolderEntry>& entries) {
  // A folder counts one level deeper than it lies, which gives it the rank of its own files:
  // "/P/a.kwsf" has 3 parts and key 3, while folder "/P/Film" (3 parts plus 1) and
  // "/P/Film/b.kwsf" (4 parts) both have key 4. The name order then puts the folder before its
  // files, as its path is a prefix of theirs.
  const auto key = [](const FolderEntry& entry) {
    return std::distance(entry.path.begin(), entry.path.end()) + (entry.isFolder ? 1 : 0);
  };
  std::stable_sort(entries.begin(), entries.end(),
                   [&key](const FolderEntry& a, const FolderEntry& b) {
                     const auto keyA = key(a), keyB = key(b);
                     if (keyA != keyB) return keyA < keyB;
                     return naturalPathLess(a.path.string(), b.path.string());
                   });
}

// Lower-cased so that ".KWSF" matches too. The characters go through unsigned char because
// std::tolower is undefined for negative values.
std::string lowerExtension(const fs::path& path) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

bool listsAsPreset(const fs::path& path, bool includeSubsets) {
  const std::string extension = lowerExtension(path);
  if (extension == ".kwpre") return includeSubsets;
  return extension == ".kwsf" || extension == ".qmsf";
}

// Appends the entries as groups; a header whose group got no preset goes again with both of
// its separators.
class MenuGroups {
 public:
  MenuGroups(std::vector<PresetMenuItem>& items, bool includeSubsets)
      : items_(items), includeSubsets_(includeSubsets) {}

  // Pushes exactly kHeaderItems entries. dropEmptyGroup cuts that many off the end, so a change
  // here has to change the constant as well.
  void startGroup(std::string header) {
    dropEmptyGroup();
    items_.push_back({PresetMenuItem::Kind::Separator, {}, {}});
    items_.push_back({PresetMenuItem::Kind::FolderHeader, std::move(header), {}});
    items_.push_back({PresetMenuItem::Kind::Separator, {}, {}});
    groupCount_ = 0;
    hasHeader_ = true;
  }

  // Relies on sorted entries. Presets ahead of the first folder entry join whatever group is open,
  // or stay loose when none was started; the last call removes a header left without presets at
  // the end.
  void add(const std::vector<FolderEntry>& entries) {
    for (const FolderEntry& entry : entries) {
      if (entry.isFolder) {
        startGroup(entry.path.filename().string() + std::string(kFolderHeaderSuffix));
      } else if (listsAsPreset(entry.path, includeSubsets_)) {
        items_.push_back({PresetMenuItem::Kind::Preset, entry.path.stem().string(), entry.path});
        ++groupCount_;
      }
    }
    dropEmptyGroup();
  }

 private:
  static constexpr size_t kHeaderItems = 3;

  // With no preset counted since the header, the header's entries are still the last ones, so
  // shortening the list removes just them. Clearing hasHeader_ keeps a second call from cutting
  // into the entries before.
  void dropEmptyGroup() {
    if (groupCount_ == 0 && hasHeader_ && items_.size() >= kHeaderItems) {
      items_.resize(items_.size() - kHeaderItems);
      hasHeader_ = false;
    }
  }

  std::vector<PresetMenuItem>& items_;
  const bool includeSubsets_;
  size_t groupCount_ = 0;
  bool hasHeader_ = false;
};

// The user's application folder, its data folder created when missing.
std::optional<fs::path> userProductFolder() {
  std::error_code error;
  const fs::path support = foundation::user_data_folder();
  fs::create_directories(support, error);
  // create_directories also returns false for a folder that already exists, so the folder itself
  // is tested instead of that result.
  if (!isFolder(support)) return std::nullopt;
  return foundation::application_support_folder();
}

// `path` is `root` or lies below it, once both are resolved.
bool isWithin(const fs::path& path, const fs::path& root) {
  std::error_code error;
  // Both paths are resolved first, so links and ".." parts count by where they lead. The weak form
  // also accepts paths whose last parts do not exist.
  const fs::path resolvedRoot = fs::weakly_canonical(root, error);
  if (error) return false;
  const fs::path resolved = fs::weakly_canonical(path, error);
  if (error) return false;
  // Compared part by part, not as text: "/a/Presets2" starts with the text "/a/Presets" but does
  // not lie in it. The path is inside when the root's parts are used up without a difference.
  const auto mismatch =
      std::mismatch(resolvedRoot.begin(), resolvedRoot.end(), resolved.begin(), resolved.end());
  return mismatch.first == resolvedRoot.end();
}

bool isWritable(const fs::path& folder) { return ::access(folder.c_str(), W_OK) == 0; }

// Hidden files count as content, so a folder holding just one of those is not empty. An error also
// gives false, which keeps the folder.
bool isEmptyFolder(const fs::path& folder) {
  std::error_code error;
  return isFolder(folder) && fs::is_empty(folder, error) && !error;
}

std::string trimmed(std::string_view text) {
  const auto space = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

// Walks both strings in step, comparing digit runs by value and other characters without case:
// "a2" comes before "a10" because the run "2" is shorter than "10". Runs are never converted to
// integers, so their length cannot overflow anything.
bool naturalPathLess(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[j]);
    if (std::isdigit(ca) && std::isdigit(cb)) {
      size_t endA = i, endB = j;
      while (endA < a.size() && std::isdigit(static_cast<unsigned char>(a[endA]))) ++endA;
      while (endB < b.size() && std::isdigit(static_cast<unsigned char>(b[endB]))) ++endB;
      // Leading zeros aside, a longer run of digits is the larger number.
      size_t startA = i, startB = j;
      while (startA + 1 < endA && a[startA] == '0') ++startA;
      while (startB + 1 < endB && b[startB] == '0') ++startB;
      // One digit is always kept, so "000" compares as "0". Equal values such as "007" and "7"
      // continue after their full runs, zeros included.
      const std::string_view runA(a.data() + startA, endA - startA);
      const std::string_view runB(b.data() + startB, endB - startB);
      if (runA.size() != runB.size()) return runA.size() < runB.size();
      if (runA != runB) return runA < runB;
      i = endA;
      j = endB;
      continue;
    }
    const int la = std::tolower(ca), lb = std::tolower(cb);
    if (la != lb) return la < lb;
    ++i;
    ++j;
  }
  if ((a.size() - i) != (b.size() - j)) return (a.size() - i) < (b.size() - j);
  // Here the strings differ at most in case or leading zeros, like "a01" and "a1". The plain
  // comparison still orders them, so sorting gives the same result whatever order the disk listed
  // them in.
  return a < b;
}

std::vector<fs::path> presetProductFolders() {
  std::vector<fs::path> folders;
  const fs::path user = foundation::application_support_folder();
  if (isFolder(user)) folders.push_back(user);
  const std::vector<fs::path> computer = foundation::computer_support_folders();
  if (!computer.empty() && isFolder(computer.front())) folders.push_back(computer.front());
  return folders;
}

std::vector<PresetMenuItem> savedPresetsMenu(const std::vector<fs::path>& productFolders,
                                             bool includeSubsets) {
  std::vector<FolderEntry> presets;
  std::vector<FolderEntry> settings;
  for (const fs::path& product : productFolders) {
    collectEntries(presetsFolderOf(product), presets);
    collectEntries(settingsFolderOf(product), settings);
  }
  sortEntries(presets);
  sortEntries(settings);

  std::vector<PresetMenuItem> items;
  // A new MenuGroups has no header yet, so presets lying directly in the Presets folders come
  // first without one.
  MenuGroups(items, includeSubsets).add(presets);
  if (!settings.empty()) {
    MenuGroups groups(items, includeSubsets);
    // Files directly in the Settings folders go under this header. If there are none, the first
    // sub-folder's group or the end of add() takes it away again.
    groups.startGroup(std::string(kSettingsFolderHeader));
    groups.add(settings);
  }
  return items;
}

std::vector<std::string> presetSubfolderTitles() {
  std::vector<std::string> titles;
  const fs::path folder = presetsFolderOf(foundation::application_support_folder());
  if (!isFolder(folder)) return titles;
  std::error_code error;
  for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator();
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    // "User Presets" is skipped because the save sheet's folder popup has a fixed entry for it.
    if (isHidden(it->path()) || !it->is_directory(error) || name == kUserPresetsFolderTitle) {
      continue;
    }
    titles.push_back(name);
  }
  std::sort(titles.begin(), titles.end(), naturalPathLess);
  return titles;
}

std::optional<std::string> createPresetSubfolder(std::string_view typedName) {
  std::string name = trimmed(typedName);
  while (!name.empty() && name.back() == '/') name.pop_back();
  // Trailing slashes had to go first, since filename() of "a/b/" is empty; this way "a/b/" gives
  // "b".
  name = settingsNameComponent(fs::path(name).filename().string());
  if (name.empty()) return std::nullopt;
  const std::optional<fs::path> product = userProductFolder();
  if (!product) return std::nullopt;
  const fs::path folder = presetsFolderOf(*product) / name;
  std::error_code error;
  fs::create_directories(folder, error);
  // An existing folder of that name counts as success, so typing it again simply chooses it.
  if (!isFolder(folder)) return std::nullopt;
  return name;
}

std::optional<fs::path> presetBasePath(std::string_view folderTitle, std::string_view name) {
  const std::string file = settingsNameComponent(name);
  if (file.empty()) return std::nullopt;
  const std::optional<fs::path> product = userProductFolder();
  if (!product) return std::nullopt;
  // The Settings folder takes presets directly, without a sub-folder. Other titles name a
  // sub-folder of Presets, which need not exist yet.
  if (folderTitle == kSettingsFolderTitle) return settingsFolderOf(*product) / file;
  const std::string folder = settingsNameComponent(folderTitle);
  if (folder.empty()) return std::nullopt;
  return presetsFolderOf(*product) / folder / file;
}

bool presetExists(const fs::path& basePath) {
  std::error_code error;
  for (const char* extension : {".kwpre", ".kwsf"}) {
    fs::path path = basePath;
    // Appended, not swapped in with replace_extension, so a name like "Film 1.5" keeps its ".5".
    path += extension;
    if (file_names::something_at(path)) return true;
  }
  return false;
}

void writeProfilesBesidePreset(const QVSettings& settings, const fs::path& basePath,
                               const IccProfile* output) {
  const auto write = [&basePath](const char* suffix, const IccProfile* profile) {
    if (profile)
      foundation::write_file_atomically(basePath.string() + suffix, icc_profile_bytes(profile));
  };
  if (settings.srcProfileType() == kNoInputProfileKind)
    write("_InputProfile.icc", settings.srcProfile());
  write("_WorkingProfile.icc", settings.workingProfile());
  write("_OutputProfile.icc", output);
}

PresetSaveResult savePreset(const QVSettings& settings, const fs::path& basePath,
                            SubsetMasks masks) {
  // A partial preset without groups would carry nothing, so this returns before a folder is made.
  if (!masks.whole() && masks.empty()) return PresetSaveResult::NothingChosen;
  std::error_code error;
  fs::create_directories(basePath.parent_path(), error);
  const std::string name = basePath.filename().replace_extension().string();
  std::shared_ptr<QVSettings> preset = settings.copyWithZone();
  if (!masks.whole()) {
    preset->setSubsetType(masks.subsetType);
    preset->setSubsetType2(masks.subsetType2);
    // The masks are set on the copy before applySettingsTo, and again on the fresh settings that
    // receive the values, because those are what gets written.
    auto partial = std::make_shared<QVSettings>(settings.services());
    preset->applySettingsTo(*partial);
    partial->setSubsetType(masks.subsetType);
    partial->setSubsetType2(masks.subsetType2);
    preset = std::move(partial);
  }
  preset->setName(name);
  return preset->saveSettingsToFileAtPath(basePath, true) ? PresetSaveResult::Saved
                                                          : PresetSaveResult::WriteFailed;
}

bool deletePresetFile(const fs::path& path, const std::vector<fs::path>& productFolders) {
  std::optional<fs::path> root;
  for (const fs::path& product : productFolders) {
    for (const fs::path& folder : {presetsFolderOf(product), settingsFolderOf(product)}) {
      // The parent folder is resolved, not the file, so a link lying in the folder is not followed
      // here; symlink_status below then rejects it as no regular file.
      if (!root && isWithin(path.parent_path(), folder)) root = folder;
    }
  }
  std::error_code error;
  if (!root || !fs::is_regular_file(fs::symlink_status(path, error))) return false;
  const fs::path folder = path.parent_path();
  // Moving a file away changes its folder, so the folder's write permission counts, not the
  // file's.
  if (!isWritable(folder) || !foundation::move_to_trash(path)) return false;
  // The preset is already gone at this point, so the result stays true even when its empty folder
  // cannot be moved.
  if (isEmptyFolder(folder) && isWritable(folder.parent_path())) {
    foundation::move_to_trash(folder);
  }
  return true;
}
