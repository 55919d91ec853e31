/*
 * Keeps a table from image file references to settings files in one folder, and keeps both in step
 * when images are renamed. A path is turned into a reference whose bytes are the key; findLocked
 * looks the key up and, on a miss, repairs entries until one matches. Save, copy and delete for an
 * image begin with that lookup. catalogLock_ guards the table, its path and the two flags: methods
 * ending in Locked expect the caller to hold it, and since the mutex is not recursive, public
 * methods call one another only without it.
 */
#include "app/document/image_settings_catalog.h"

#include <system_error>
#include <vector>

#include "app/base/file_names.h"
#include "app/base/file_transaction.h"
#include "app/document/document_settings_files.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/folders.h"
#include "platform/foundation/keyed_archive.h"
#include "platform/foundation/trash.h"
#include "platform/foundation/user_defaults.h"
#include "platform/foundation/whole_file.h"
#include "settings/preference_names.h"
#include "settings/qv_settings.h"
#include "settings/settings_services.h"

namespace {

namespace fs = std::filesystem;
using file_names::is_plain_file_name;
using file_names::numbered_file_name;
using file_names::something_at;
using foundation::FileReference;
using foundation::PlistData;
using foundation::ResolveStatus;

constexpr const char* kCatalogFileName = "ImageSettingsCatalog.qmsfc";
constexpr std::string_view kSettingsExtension = ".qmsf";
constexpr const char* kUnreadableSuffix = ".unreadable";
// Free names are looked for among this many numbered variants.
constexpr int kMaxNameVariants = 100000;

// A folder of that name does not count, and a path that cannot be examined counts as absent.
bool is_present(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec) && !fs::is_directory(path, ec);
}

// `wanted` when nothing in `folder` has that name, else the first free "stem (n).ext.qmsf"
// (IMG_0001.CR2.qmsf, IMG_0001 (1).CR2.qmsf, ...; a name without extension gives
// "stem (n).qmsf").
std::optional<std::string> first_free_name(const fs::path& folder, const std::string& wanted) {
  if (!something_at(folder / wanted)) return wanted;
  std::string base = wanted;
  // The settings extension comes off first, so that the number lands before the image's own
  // extension and not after it.
  if (base.ends_with(kSettingsExtension)) base.resize(base.size() - kSettingsExtension.size());
  for (int n = 1; n <= kMaxNameVariants; ++n) {
    std::string name = numbered_file_name(base, n) + std::string(kSettingsExtension);
    if (!something_at(folder / name)) return name;
  }
  // With every variant taken there is no name: a save or copy then fails, and a rename leaves the
  // file as it was.
  return std::nullopt;
}

// Gives a settings file the name of the image it belongs to; it keeps its name when the
// rename fails.
std::string follow_image_name(const fs::path& folder, const std::string& name,
                              const fs::path& image) {
  const std::string wanted = image.filename().string() + std::string(kSettingsExtension);
  if (wanted == name) return name;
  const auto free = first_free_name(folder, wanted);
  // The name returned is the one the file really has after the attempt, so the table entry stays
  // right even when the move fails.
  return free && FileSteps::system().move(folder / name, folder / *free, false) ? *free : name;
}

// The settings of an image that is gone go to the trash rather than away: the image may have
// been moved beyond the folders a reference is searched in.
void discard_settings_file(const fs::path& path) {
  if (is_present(path)) foundation::move_to_trash(path);
}

void alert(const std::string& title, const std::string& message) {
  SettingsServices::shared()->showAlert({title, message, "OK"});
}

// The catalog file for the current preferences; nullopt for no catalog. A catalog folder
// that is missing turns the catalog off in the preferences, with an alert.
std::optional<fs::path> chosen_catalog_file() {
  auto& defaults = foundation::UserDefaults::standard();
  const int64_t location = defaults.integer_for_key(kImageSettingsLocationKey);
  // Locations 0 and 1 keep settings outside any catalog, so no folder is looked for.
  if (location == 0 || location == 1) return std::nullopt;
  std::optional<fs::path> folder;
  std::error_code ec;
  if (location == 3) {
    if (auto chosen = defaults.string_for_key(kImageSettingsFolderKey); chosen && !chosen->empty())
      folder = *chosen;
  } else if (location == 2) {
    folder = foundation::support_folder(foundation::SupportFolder::ImageSettings);
    fs::create_directories(*folder, ec);
  }
  // This test decides for both locations, so a support folder that could not be created is treated
  // like a chosen folder that is missing. Any other location value leaves no folder and also falls
  // back to 0.
  if (folder && fs::is_directory(*folder, ec)) return *folder / kCatalogFileName;
  defaults.set(kImageSettingsLocationKey, 0);
  defaults.remove(kImageSettingsFolderKey);
  alert("Image Settings Folder Not Found",
        "Previously selected image settings folder does not exist. Reverting to save image "
        "settings with their original RAW files. Open the Preferences dialog to select a "
        "different location.");
  return std::nullopt;
}

// The table of a catalog file; nullopt when the file is not a readable catalog. Entries that
// are not a data key with a plain file name are left out.
std::optional<std::map<PlistData, std::string>> read_catalog_file(const fs::path& path) {
  const auto bytes = foundation::read_whole_file(path, foundation::kMaxPropertyListBytes);
  const auto root = bytes ? foundation::decode_keyed_archive(*bytes) : std::nullopt;
  const auto* dictionary = root ? root->as_dictionary() : nullptr;
  // writeLocked archives the table as a mutable dictionary, so any other root is taken as not
  // being a catalog.
  if (!dictionary || !dictionary->is_mutable) return std::nullopt;
  std::map<PlistData, std::string> table;
  for (const auto& [key, value] : dictionary->entries) {
    const PlistData* data = key.as_data();
    const std::string* name = value.as_string();
    // Names are later joined to the catalog folder to move, trash or overwrite files, so an entry
    // without a plain name is skipped. For a repeated key the last entry wins.
    if (data && name && is_plain_file_name(*name)) table.insert_or_assign(*data, *name);
  }
  return table;
}

// Moves an unreadable catalog file to the first free "<name>.unreadable", "... 2", ...
bool set_aside(const fs::path& path) {
  const std::string base = path.string() + kUnreadableSuffix;
  for (int n = 1; n <= kMaxNameVariants; ++n) {
    const fs::path backup = n == 1 ? fs::path(base) : fs::path(base + " " + std::to_string(n));
    if (something_at(backup)) continue;
    return FileSteps::system().move(path, backup, false);
  }
  return false;
}

}  // namespace

QVImageSettingsCatalog& QVImageSettingsCatalog::sharedImageSettingsCatalog() {
  static QVImageSettingsCatalog catalog;
  return catalog;
}

QVImageSettingsCatalog::QVImageSettingsCatalog() {
  // The callback captures this, so the destructor has to remove the observer before the object
  // goes away.
  observer_ = foundation::NotificationCenter::default_center().add_observer(
      kGeneralOptionsChangedNotification, nullptr,
      [this](const foundation::Notification&) { preferenceOptionsChanged(); });
  preferenceOptionsChanged();
}

QVImageSettingsCatalog::~QVImageSettingsCatalog() {
  foundation::NotificationCenter::default_center().remove_observer(observer_);
}

void QVImageSettingsCatalog::useCatalogInFolder(const fs::path& folder) {
  auto& defaults = foundation::UserDefaults::standard();
  defaults.set(kImageSettingsLocationKey, 3);
  defaults.set(kImageSettingsFolderKey, folder.string());
  defaults.synchronize();
  // The notification goes out after the preferences are set, because its receivers read them to
  // find the new folder.
  dispatch::MainQueue::shared().async([] {
    foundation::NotificationCenter::default_center().post(kGeneralOptionsChangedNotification);
  });
}

std::optional<fs::path> QVImageSettingsCatalog::catalogFilePath() const {
  std::lock_guard lock(catalogLock_);
  return catalogFilePath_;
}

void QVImageSettingsCatalog::preferenceOptionsChanged() {
  // This runs before the lock is taken, so the alert it may show does not keep other threads
  // waiting for the catalog.
  const auto chosen = chosen_catalog_file();
  std::lock_guard lock(catalogLock_);
  // An unchanged location keeps the table in memory; other general options post the same
  // notification and need no reload.
  if (chosen && chosen == catalogFilePath_) return;
  if (catalogFilePath_) {
    // The old table is written while the path and blocked_ still belong to it. Clearing either
    // first would lose the write or send it to the wrong state.
    writeLocked();
    catalogFilePath_.reset();
    catalog_.clear();
    blocked_ = false;
  }
  if (!chosen) return;
  catalogFilePath_ = chosen;
  loadLocked();
  cleanLocked();
  writeIfChangedLocked();
}

void QVImageSettingsCatalog::loadLocked() {
  catalog_.clear();
  blocked_ = false;
  // No file yet means an empty catalog that may be written, so blocked_ stays false.
  if (!something_at(*catalogFilePath_)) return;
  if (auto table = read_catalog_file(*catalogFilePath_)) {
    catalog_ = std::move(*table);
    return;
  }
  // Kept for the user rather than emptied by the next write.
  blocked_ = !set_aside(*catalogFilePath_);
}

std::optional<QVImageSettingsCatalog::Repair> QVImageSettingsCatalog::repairEntryLocked(
    const PlistData& key, const FileReference* image, const PlistData& imageKey) {
  const auto it = catalog_.find(key);
  // A key that does not decode as a file reference cannot be checked, so its entry is left alone.
  const auto reference = it == catalog_.end() ? std::nullopt : FileReference::from_bytes(key);
  if (!reference) return std::nullopt;
  const fs::path folder = catalogFilePath_->parent_path();
  const auto found =
      foundation::resolve_file_reference(*reference, image ? image->path : fs::path());
  // The entry belongs to the image being asked about when its reference resolves to that same
  // file. It then takes the caller's key even if the reference itself needed no update.
  const bool ours = image && found.status == ResolveStatus::Found && found.target.same_file(*image);
  if (ours || (found.status == ResolveStatus::Found && found.updated)) {
    // The rename reads the old name through the iterator, so it must happen before the erase
    // below.
    Repair moved{ours ? imageKey : found.target.bytes(),
                 follow_image_name(folder, it->second, found.target.path)};
    catalog_.erase(it);
    // Any entry already stored under the new key is replaced, leaving one settings file per image.
    catalog_.insert_or_assign(moved.key, moved.name);
    changed_ = true;
    return moved;
  }
  // Only a definite miss discards the settings. Any other unsuccessful status leaves the entry and
  // its file for a later try.
  if (found.status == ResolveStatus::NotFound) {
    discard_settings_file(folder / it->second);
    catalog_.erase(it);
    changed_ = true;
  }
  return std::nullopt;
}

// Callers loop over this copy because a repair erases and inserts entries, which would invalidate
// an iterator or key reference taken from the table itself.
std::vector<PlistData> QVImageSettingsCatalog::keysLocked() const {
  std::vector<PlistData> keys;
  for (const auto& entry : catalog_) keys.push_back(entry.first);
  return keys;
}

void QVImageSettingsCatalog::cleanLocked() {
  const fs::path folder = catalogFilePath_->parent_path();
  for (const PlistData& key : keysLocked()) {
    const auto it = catalog_.find(key);
    // Repairing an earlier key may have removed or replaced this one, so it is looked up again.
    if (it == catalog_.end()) continue;
    if (is_present(folder / it->second)) {
      repairEntryLocked(key, nullptr, {});
    } else {
      // Without its settings file an entry is of no use, so it goes without the image being looked
      // for.
      catalog_.erase(it);
      changed_ = true;
    }
  }
}

std::optional<std::string> QVImageSettingsCatalog::findLocked(const PlistData& imageKey,
                                                              const FileReference& image) {
  if (!catalogFilePath_ || catalog_.empty()) return std::nullopt;
  // An exact hit is returned without checking that the settings file still exists; callers that
  // need the file test for it.
  if (const auto hit = catalog_.find(imageKey); hit != catalog_.end()) return hit->second;
  // Entries whose images were given new names are repaired on the way.
  for (const PlistData& key : keysLocked()) {
    // A miss resolves entry after entry and can trash the settings of other images that are gone,
    // so even a plain lookup may change the table and the folder.
    const auto repaired = repairEntryLocked(key, &image, imageKey);
    if (repaired && repaired->key == imageKey) return repaired->name;
  }
  return std::nullopt;
}

bool QVImageSettingsCatalog::writeLocked() {
  // The flag is cleared whether or not the write succeeds, so a failed write is not repeated, with
  // its alert, until something changes again.
  changed_ = false;
  // Without a catalog or entries there is nothing to write, and that counts as success.
  if (!catalogFilePath_ || catalog_.empty()) return true;
  bool written = false;
  if (!blocked_) {
    foundation::ArchiveValue::Dictionary table{{}, true};
    for (const auto& [key, name] : catalog_) table.entries.emplace_back(key, name);
    const auto bytes = foundation::encode_keyed_archive(table);
    written = bytes && foundation::write_file_atomically(*catalogFilePath_, *bytes);
  }
  if (!written)
    alert("Image Settings Catalog Error",
          "The image settings catalog file was unable to be saved to disk.");
  return written;
}

void QVImageSettingsCatalog::writeIfChangedLocked() {
  if (changed_) writeLocked();
}

bool QVImageSettingsCatalog::saveCatalogToDisk() {
  std::lock_guard lock(catalogLock_);
  return writeLocked();
}

std::optional<PlistData> QVImageSettingsCatalog::createAliasHandleDataForFilePath(
    const fs::path& path) {
  const auto reference = FileReference::make(path);
  if (!reference) return std::nullopt;
  return reference->bytes();
}

std::optional<fs::path> QVImageSettingsCatalog::imageSettingsPathForImageAt(const fs::path& image) {
  const auto reference = FileReference::make(image);
  if (!reference) return std::nullopt;
  const PlistData key = reference->bytes();
  std::lock_guard lock(catalogLock_);
  const auto name = findLocked(key, *reference);
  // Repairs are written even when this image was not found, since the search may have changed
  // other entries.
  writeIfChangedLocked();
  if (!name) return std::nullopt;
  // A name is found only when a catalog is in use, and the lock is still held, so the path is set
  // here.
  return catalogFilePath_->parent_path() / *name;
}

std::shared_ptr<QVSettings> QVImageSettingsCatalog::newImageSettingsForImageAt(
    const fs::path& image, std::string* problems) {
  const auto path = imageSettingsPathForImageAt(image);
  if (!path || !is_present(*path)) return nullptr;
  std::string why;
  auto settings = QVSettings::initWithFileAtPath(*path, SettingsServices::shared(), &why);
  if (!settings && problems) *problems = settings_file_problem_text(*path, why);
  return settings;
}

bool QVImageSettingsCatalog::saveImageSettingsForImageAt(const fs::path& image,
                                                         const QVSettings& settings) {
  const auto existing = imageSettingsPathForImageAt(image);
  const auto reference = FileReference::make(image);
  if (!reference) return false;
  std::lock_guard lock(catalogLock_);
  if (!catalogFilePath_) return false;
  const fs::path folder = catalogFilePath_->parent_path();
  // The free name is taken under the lock, so two saves never choose the same one.
  const auto name =
      existing && existing->parent_path() == folder
          ? std::optional<std::string>(existing->filename().string())
          : first_free_name(folder, image.filename().string() + std::string(kSettingsExtension));
  if (!name || !settings.saveSettingsToFileAtPath(folder / *name, true)) return false;
  // The entry is added only after the settings file is written, so a failed save leaves the table
  // as it was.
  catalog_.insert_or_assign(reference->bytes(), *name);
  return writeLocked();
}

bool QVImageSettingsCatalog::deleteImageSettingsForImageAt(const fs::path& image) {
  if (image.empty()) return false;
  // The lookup first takes an entry of a renamed image to the image's current key.
  if (!imageSettingsPathForImageAt(image)) return true;
  // If the image was renamed, its entry now sits under the key made here, which the next call
  // removes.
  const auto key = createAliasHandleDataForFilePath(image);
  return key && deleteImageSettingsForAlias(*key);
}

bool QVImageSettingsCatalog::deleteImageSettingsForAlias(const PlistData& key) {
  fs::path path;
  {
    std::lock_guard lock(catalogLock_);
    // With no catalog the iterator equals end(), so both cases leave through the same test.
    const auto it = catalogFilePath_ ? catalog_.find(key) : catalog_.end();
    if (it == catalog_.end()) return true;
    // The path is worked out before the entry is erased, and the lock ends with this block, so the
    // slower move to the trash runs without it.
    path = catalogFilePath_->parent_path() / it->second;
    catalog_.erase(it);
    writeLocked();
  }
  // The entry is already forgotten at this point; false only tells that there was no file to
  // remove.
  if (!is_present(path)) return false;
  if (foundation::move_to_trash(path)) return true;
  std::error_code ec;
  return fs::remove(path, ec);
}

void QVImageSettingsCatalog::aliasHandleWasChanged(const PlistData& key, const fs::path& newPath) {
  const auto moved = FileReference::make(newPath);
  if (!moved) return;
  std::lock_guard lock(catalogLock_);
  const auto it = catalogFilePath_ ? catalog_.find(key) : catalog_.end();
  if (it == catalog_.end()) return;
  // Renaming comes before the erase because it needs the old name from the entry. If the rename
  // fails, the new key simply keeps the old file name.
  const std::string name = follow_image_name(catalogFilePath_->parent_path(), it->second, newPath);
  catalog_.erase(it);
  catalog_.insert_or_assign(moved->bytes(), name);
  writeLocked();
}

bool QVImageSettingsCatalog::copyImageSettingsForImageAt(const fs::path& image,
                                                         const fs::path& newImage) {
  const auto existing = imageSettingsPathForImageAt(image);
  if (!existing) return true;
  const auto copy = FileReference::make(newImage);
  if (!copy) return false;
  std::lock_guard lock(catalogLock_);
  if (!catalogFilePath_) return false;
  const fs::path folder = catalogFilePath_->parent_path();
  // A free name is always taken, so the copy does not land on a file that is already there, even
  // one belonging to newImage.
  const auto name =
      first_free_name(folder, newImage.filename().string() + std::string(kSettingsExtension));
  if (!name || !FileSteps::system().copy(*existing, folder / *name, false)) return false;
  // Only after the copy succeeds does newImage get its entry, which replaces one it had before.
  catalog_.insert_or_assign(copy->bytes(), *name);
  return writeLocked();
}
