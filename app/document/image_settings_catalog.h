#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/file_reference.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/property_list.h"

class QVSettings;

// The per-image settings catalog: one settings file per image in a catalog folder, and the
// file "ImageSettingsCatalog.qmsfc" that maps each image's file reference to its settings
// file's name. Images given a new name in their folder are followed, and images gone from
// their folder are forgotten. The folder follows "ImageSettingsLocationV3" (2 the support
// folder, 3 "ImageSettingsFolder") at creation and on every
// "GeneralOptionsChangedNotification". The catalog file is rewritten after every change to
// the table. Every member may be called from any thread.
class QVImageSettingsCatalog {
 public:
  static QVImageSettingsCatalog& sharedImageSettingsCatalog();

  QVImageSettingsCatalog();
  ~QVImageSettingsCatalog();
  QVImageSettingsCatalog(const QVImageSettingsCatalog&) = delete;
  QVImageSettingsCatalog& operator=(const QVImageSettingsCatalog&) = delete;

  // The image's settings file, following an image given a new name; nullopt without an entry.
  std::optional<std::filesystem::path> imageSettingsPathForImageAt(
      const std::filesystem::path& image);
  // The image's settings read from its settings file. Null when the image has no entry or its file
  // cannot be used; `problems` then says why.
  std::shared_ptr<QVSettings> newImageSettingsForImageAt(const std::filesystem::path& image,
                                                         std::string* problems = nullptr);
  bool saveImageSettingsForImageAt(const std::filesystem::path& image, const QVSettings& settings);
  // Forgets the image and moves its settings file to the trash; true without an entry.
  bool deleteImageSettingsForImageAt(const std::filesystem::path& image);
  // Forgets the image of the key and moves its settings file to the trash; true without an
  // entry. For an image whose file is gone already.
  bool deleteImageSettingsForAlias(const foundation::PlistData& key);
  // The image of the key now lives at `newPath` (moved or given a new name): its entry takes
  // the new key and its settings file the new name.
  void aliasHandleWasChanged(const foundation::PlistData& key, const std::filesystem::path& newPath);
  // A copy of the image's settings file becomes the settings of `newImage`; true when the
  // image has none.
  bool copyImageSettingsForImageAt(const std::filesystem::path& image,
                                   const std::filesystem::path& newImage);
  // The key of an existing image: its file reference's bytes.
  static std::optional<foundation::PlistData> createAliasHandleDataForFilePath(
      const std::filesystem::path& path);
  // Writes a table with entries to the catalog file; false (after an alert) when that failed.
  bool saveCatalogToDisk();
  void preferenceOptionsChanged();
  // Makes the catalog file in `folder` the one in use: the location preferences point at the
  // folder and are written to disk at once, and the change is announced on the main thread,
  // where every catalog follows it.
  static void useCatalogInFolder(const std::filesystem::path& folder);

  std::optional<std::filesystem::path> catalogFilePath() const;

 private:
  using Table = std::map<foundation::PlistData, std::string>;
  struct Repair {
    foundation::PlistData key;
    std::string name;
  };

  std::optional<std::string> findLocked(const foundation::PlistData& imageKey,
                                        const foundation::FileReference& image);
  // Checks one entry against its image's file (`image` when given, with its key): an image
  // given a new name takes the entry to its current key, its settings file following the
  // name; an image gone from its folder loses the entry and its settings file. Answers where
  // a moved entry went.
  std::optional<Repair> repairEntryLocked(const foundation::PlistData& key,
                                          const foundation::FileReference* image,
                                          const foundation::PlistData& imageKey);
  std::vector<foundation::PlistData> keysLocked() const;
  void loadLocked();
  void cleanLocked();
  bool writeLocked();
  // Writes the table when an operation under the lock changed it.
  void writeIfChangedLocked();

  mutable std::mutex catalogLock_;
  std::optional<std::filesystem::path> catalogFilePath_;
  Table catalog_;
  bool changed_ = false;
  // An unreadable catalog file that could not be set aside: never written over.
  bool blocked_ = false;
  foundation::NotificationCenter::ObserverId observer_ = 0;
};

// The shared catalog, for the documents' settings-file code.
inline QVImageSettingsCatalog& imageSettingsCatalog() {
  return QVImageSettingsCatalog::sharedImageSettingsCatalog();
}
