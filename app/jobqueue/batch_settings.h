#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/foundation/property_list.h"
#include "platform/icc/icc_profile.h"

class QVSettings;
class SettingsServices;

// What output naming needs from an image: its file and its three dates (local time).
struct BatchNamingSource {
  std::filesystem::path file;
  std::time_t shotDate = 0;
  std::time_t modificationDate = 0;
  std::time_t creationDate = 0;
};

// One batch recipe: the output choices applied to every image of a batch, kept in its own
// ".qmbsf" property-list file in the "Batch Settings" folder.
class QVBatchSettings {
 public:
  // The stored fields with their defaults. Change them through set() so isEdited follows.
  struct Fields {
    std::string version = "1.0.0";
    std::string name;
    bool enabled = true;
    int32_t settingsChoice = 3;
    std::optional<std::string> settingsName;
    std::optional<foundation::PlistData> settingsAliasHandle;
    std::string exportDescription = "TIFF";
    std::string exportFileExtension = "tif";
    std::string exportMimeType = "image/tiff";
    uint32_t exportFileType = 0x54494646;  // 'TIFF'
    int32_t exportJpegQuality = 1024;
    int32_t exportTiffCompressionType = 1;
    bool exportTiffLittleEndian = true;
    int32_t exportPngFilterType = -1;
    int32_t exportPngInterlaceType = 0;
    int32_t exportDepthType = 1;
    bool exportEmbedProfile = true;
    bool exportEmbedEXIF = true;
    bool exportEmbedIPTC = true;
    bool exportEmbedThumbnail = false;
    uint32_t exportCreatorCode = 0;
    bool exportEmbedSpotlightTagNamesInXMP = false;
    std::optional<std::vector<std::string>> spotlightTagNames;
    int32_t destProfileType = 101;
    float exportResolution = 72.0f;
    int32_t exportUnits = 0;
    int32_t scaleToOption = 0;
    float scaleToPercent = 100.0f;
    float scaleToMax = 3000.0f;
    int32_t scaleToMaxUnits = 0;
    float scaleToWidth = 3000.0f;
    float scaleToHeight = 2000.0f;
    int32_t scaleToUnits = 0;
    int32_t scaleQuality = 10;
    std::optional<std::string> openWithAppName = std::string();
    bool openWithAppEnabled = false;
    bool saveToOriginalFolder = true;
    std::string saveToFolderPath;
    std::string renamePart1 = "Original Name";
    std::string renamePart2;
    std::string renamePart3;
    std::string renamePart4;
    int32_t renameCaseFormat = 0;
    int32_t renameDateFormat = 0;
    int32_t renameDateSeparator = 0;
    int32_t renameNumberStart = 1;
    int32_t renameNumberIncrement = 1;
    int32_t renameNumberDigits = 3;
  };

  // The recipe folder (made when missing), or nullopt when it can be neither found nor made.
  static std::optional<std::filesystem::path> getBatchSettingsFolderPath();

  // A new recipe named `name`, its file the first free "Batch%.3d.qmbsf" of the folder; null
  // for an empty name or without a folder. Nothing is written yet.
  static std::unique_ptr<QVBatchSettings> initWithName(
      const std::string& name, std::shared_ptr<SettingsServices> services = nullptr);
  // A recipe read from its file; null when it cannot be read or is refused.
  static std::unique_ptr<QVBatchSettings> initWithFileAtPath(
      const std::filesystem::path& path, std::shared_ptr<SettingsServices> services = nullptr);
  // A new recipe with its own file name holding every stored field of this one.
  std::unique_ptr<QVBatchSettings> copy() const;

  ~QVBatchSettings();
  QVBatchSettings(const QVBatchSettings&) = delete;
  QVBatchSettings& operator=(const QVBatchSettings&) = delete;

  // False (and the recipe untouched) without both the version key and "name".
  bool setValuesFromDictionary(const foundation::PlistDictionary& dictionary);
  // The file's dictionary: keys that differ from their defaults.
  foundation::PlistDictionary dictionary() const;
  // Atomic write to filePath; on failure a "File Save Error" alert and false.
  bool saveToDisk() const;
  // The file goes to the trash, or is removed when that fails.
  void deleteFromDisk() const;

  const Fields& fields() const { return fields_; }
  const std::filesystem::path& filePath() const { return filePath_; }
  bool isEdited() const { return isEdited_; }
  // A change made since the file was last written or read (a new recipe has none).
  bool hasUnwrittenChanges() const { return unwritten_; }

  // Stores `value` when it differs from the present one and marks the recipe edited.
  template <typename T, typename V>
  void set(T Fields::*member, V&& value) {
    T converted(std::forward<V>(value));
    if (fields_.*member == converted) return;
    fields_.*member = std::move(converted);
    markEdited();
  }
  void setRenameNumberStart(int32_t start);
  void setExportDescription(const std::string& description, const std::string& extension,
                            const std::string& mimeType, uint32_t fileType);
  void setExportCreatorCodeWithString(const std::string& text);
  // Replaces the alias by a reference to the file at `path` (none when nothing is there);
  // does not mark the recipe edited.
  void setSettingsPath(const std::optional<std::filesystem::path>& path);
  std::optional<std::filesystem::path> settingsPath() const;
  // The saved settings file the alias finds, read anew; null when it cannot be had.
  std::shared_ptr<QVSettings> settings() const;

  // The output profile: its type follows the profile's description; the recipe keeps its own
  // copy of the ICC bytes.
  void setDestProfile(const IccProfile* profile);
  const IccProfile* destProfile() const { return destProfile_.get(); }
  const foundation::PlistData& destProfileBuffer() const { return destProfileBuffer_; }
  std::optional<std::string> destProfileDescription() const;
  // The name of the application's own profile that a destProfileType of 101 to 105 stands for;
  // null for other types.
  static const char* builtinProfileName(int32_t type);

  float exportPixelsPerInch() const;
  float exportPixelsPerCM() const;
  float exportPixelsPerMM() const;
  struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
  };
  Size getOutputSizeForExportOptions(Size input) const;

  // Output naming.
  int32_t currentFileNumber() const { return currentFileNumber_; }
  void incrementFileNumber() { currentFileNumber_ += fields_.renameNumberIncrement; }
  std::string sequenceFormatString() const;
  std::string dateFormatString() const;
  std::string replaceRenameOptionsInString(const std::string& text,
                                           const BatchNamingSource* source) const;
  std::string formatFileName(const BatchNamingSource* source) const;

 private:
  explicit QVBatchSettings(std::shared_ptr<SettingsServices> services);
  void markEdited() {
    isEdited_ = true;
    unwritten_ = true;
  }
  void readProfile(const foundation::PlistDictionary& dictionary);
  void takeProfileBytes(std::span<const uint8_t> bytes);

  std::shared_ptr<SettingsServices> services_;
  Fields fields_;
  std::filesystem::path filePath_;
  IccProfileHandle destProfile_;
  foundation::PlistData destProfileBuffer_;
  int32_t currentFileNumber_ = 1;
  bool isEdited_ = true;
  // Cleared by saveToDisk, which leaves the recipe itself as it is.
  mutable bool unwritten_ = false;
};

// Every recipe file of the "Batch Settings" folder tree that reads, in the listing's order.
std::vector<std::unique_ptr<QVBatchSettings>> readSavedBatchSettings();
