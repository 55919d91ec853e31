#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/jobqueue/batch_jobs.h"
#include "app/jobqueue/batch_settings.h"
#include "export/export_formats.h"
#include "platform/icc/icc_profile.h"

class PromptPort;
namespace foundation {
class UserDefaults;
}

// One item of the batch window's format popup. Its title is the description choosing it writes
// into the recipe; the format itself (extension, MIME type, depths, metadata, profile) is the
// export list's row of the same file type.
struct BatchFormat {
  int tag;
  const char* title;
  int optionsTab;  // 0 none, 1 quality, 2 TIFF, 3 PNG
  std::shared_ptr<const ExporterObject> exporter;
};

namespace batch_window {
inline constexpr const char* kDefaultRecipeName = "TIFF 16 bits/channel";
inline constexpr const char* kNewRecipeName = "New Settings";
// The settings popup's fixed items; their index is the recipe's settings choice.
inline constexpr int32_t kCameraDefault = 0, kSavedImageSettings = 2, kCurrentImageSettings = 3,
                         kCurrentlyActiveSettings = 4, kSavedSettingsFile = 99;
// The colour-space popup's common profiles.
inline constexpr int32_t kProfileSRGB = 1, kProfileAdobeRGB = 2, kProfileProPhoto = 3,
                         kProfileDisplayP3 = 5000, kProfileRec2020 = 5001;
// In menu order: the item's tag and the recipe's destProfileType once it is chosen (whose
// builtinProfileName is the item's title).
struct CommonProfile {
  int32_t tag;
  int32_t type;
};
inline constexpr CommonProfile kCommonProfiles[] = {{kProfileSRGB, 101},
                                                    {kProfileDisplayP3, 104},
                                                    {kProfileAdobeRGB, 102},
                                                    {kProfileProPhoto, 103},
                                                    {kProfileRec2020, 105}};

// The formats the popup offers, by tag.
const std::vector<BatchFormat>& formats();
// The popup's item for a recipe's file type: TIFF's for every type it does not offer.
const BatchFormat& formatForType(uint32_t fileType);
// The settings files the Load panel offers.
const std::vector<std::string>& settingsFileExtensions();
// Tag names typed into the field: split at "," and ";", trimmed, empty pieces dropped.
std::vector<std::string> parseTagNames(const std::string& text);
}  // namespace batch_window

// The batch window's model: the recipe list and the current recipe, and every rule by which the
// window's controls change it. Each change is written to the recipe's file at once, so no edit
// waits for the window to close. Main thread only; the window shows what it holds.
class BatchWindowCore {
 public:
  struct Hooks {
    PromptPort* prompt = nullptr;
    foundation::UserDefaults* defaults = nullptr;
    // The settings panel's active settings; null without a panel.
    std::function<std::shared_ptr<QVSettings>()> panelSettings;
    // Hands a request's jobs to the queue window and the job queue.
    std::function<void(const std::vector<std::shared_ptr<QVJobQueueItem>>&)> postJobs;
    // An output profile by its colour-space tag, or by its name for tag 0; null when it cannot
    // be had.
    std::function<IccProfileHandle(int32_t tag, const std::string& name)> outputProfile;
    std::shared_ptr<ExportServices> services = ExportServices::shared();
  };

  // The recipes of the "Batch Settings" folder, or the default recipe when none reads; null
  // when the folder can be neither found nor made.
  static std::unique_ptr<BatchWindowCore> make(Hooks hooks);

  const std::vector<std::shared_ptr<QVBatchSettings>>& recipes() const { return recipes_; }
  QVBatchSettings& current() const { return *recipes_[currentRow_]; }
  size_t currentRow() const { return currentRow_; }

  // One field of the current recipe, as a control sets it.
  template <typename T, typename V>
  void set(T QVBatchSettings::Fields::*member, V&& value) {
    current().set(member, std::forward<V>(value));
    store(current());
  }

  // ----- the recipe table
  // A valid row becomes current; the recipe it leaves is written when edited.
  void selectRow(size_t row);
  void setEnabled(size_t row, bool enabled);
  void setName(size_t row, const std::string& name);
  void newRecipe();
  void duplicateRecipe();
  bool deleteAllowed() const { return recipes_.size() > 1; }
  // Asks "Delete Batch Settings"; on "Delete" the current recipe goes from the list and the disk.
  void deleteCurrentRecipe();

  // ----- develop settings
  // One of the popup's fixed items (0 to 4).
  void chooseSettings(int32_t choice);
  // A saved settings file of the popup (or loaded): it becomes the recipe's settings. Choosing
  // the file already chosen changes nothing.
  void chooseSavedSettings(const std::string& title, const std::filesystem::path& path);
  // The Load panel's file: taken as the recipe's saved settings when it reads as settings; else
  // the alert, and the recipe keeps its choice. The file's folder is remembered either way.
  bool loadSettingsFile(const std::filesystem::path& path);

  // ----- output folder and naming
  void saveToOriginalFolder();
  // A chosen folder; one that does not exist returns the recipe to the source folder.
  void saveToFolder(const std::filesystem::path& folder);
  struct Naming {
    std::string parts[4];
    int32_t caseFormat = 0, dateFormat = 0, dateSeparator = 0;
    int32_t start = 1, increment = 1, digits = 3;
  };
  void setNaming(const Naming& naming);
  // The output name the recipe gives an image without a file.
  std::string exampleName() const { return current().formatFileName(nullptr); }

  // ----- export options
  void formatChange(int tag);
  void depthChange(QVBitDepthType depth);
  // The 16-bit item and TIFF's compressed items are offered by these.
  bool sixteenBitAllowed() const;
  bool compressedTiffAllowed() const;
  bool metadataAllowed() const;
  // Only the TIFF writer embeds a thumbnail, and only beside an 8-bit image.
  bool thumbnailAllowed() const;
  void jpegQualityChange(double sliderValue);
  void tagNamesChange(const std::string& text);
  // The use-creator box and the creator field: the code from the text while the box is on, else
  // none. The field shows creatorText afterwards.
  void creatorCodeChange(bool use, const std::string& text);
  // The recipe's creator code as four characters less the blanks and signs at either end.
  std::string creatorText() const;
  // A common profile by its tag, or a listed profile by its title (tag 0); the popup's title of
  // the recipe's profile follows. A profile that does not load leaves the recipe as it was.
  void colorSpaceChange(int32_t tag, const std::string& title);
  std::string colorSpaceTitle() const;
  // The open-with box and popup.
  void openWithChange(bool enabled, const std::string& name);
  void resolutionUnitChange(int32_t units);
  // The side-length or the box unit: the values are converted to the new unit.
  void scaleToMaxUnitChange(int32_t units);
  void scaleToUnitChange(int32_t units);

  // ----- closing and jobs
  // The window closes: the current recipe is written when edited.
  void windowClosing();
  void createJobsForFiles(const std::vector<std::filesystem::path>& paths, bool openSubfolders);
  void createJobsForImageDocs(const std::vector<std::shared_ptr<BatchImageDocument>>& docs);

 private:
  BatchWindowCore(Hooks hooks, std::vector<std::shared_ptr<QVBatchSettings>> recipes);
  void append(std::unique_ptr<QVBatchSettings> recipe);
  // Writes the recipe when its file lacks a change.
  static void store(const QVBatchSettings& recipe);
  void settingsFailedAlert(const std::string& text);
  QVBatchJobCreator jobCreator() const;
  // A size in `from` units shown in `to` units at the recipe's resolution.
  float convertSize(float value, int32_t from, int32_t to) const;

  Hooks hooks_;
  std::vector<std::shared_ptr<QVBatchSettings>> recipes_;
  size_t currentRow_ = 0;
};
