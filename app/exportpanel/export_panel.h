#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/export_scale.h"
#include "app/base/prompt_port.h"
#include "export/export_formats.h"
#include "platform/icc/icc_profile.h"

class QVGlobalProfiles;
class QVJobQueueItem;
class QVSettings;
namespace foundation {
class UserDefaults;
}

// The export panel's choices, as its controls show them.
struct ExportPanelOptions {
  int formatIndex = 0;
  QVBitDepthType depth = kBitDepth16;
  float jpegQuality = 100.0f;
  int32_t tiffCompression = 1;
  int32_t pngFilter = -1, pngInterlace = 0;
  bool embedEXIF = true, embedIPTC = true;
  ExportScaleOptions scale;
  QVScaleQuality scaleQuality = kScalePlainHighQuality;
  // The output profile: a common profile's tag, or 0 with the name of a listed profile.
  int32_t profileTag = 1;
  std::string profileName;
  std::vector<std::string> tagNames;
  bool embedTagNamesInXMP = false;
  // The application the written file opens in: a name of "openWithApps".
  bool openWith = false;
  std::string openWithApp;
};

// The rules of the export panel.
namespace export_panel {
inline constexpr int32_t kNamedProfileType = 100;
inline constexpr int32_t kTiffLzw = 5, kTiffPackBits = 32773, kTiffNone = 1;
// The alerts of an export job that could not be made.
inline constexpr const char* kExportErrorTitle = "Image Export Error";
inline constexpr const char* kSettingsMemoryError =
    "Image export job failed due to a memory error (current settings could not be accessed).";
inline constexpr const char* kJobMemoryError =
    "Creation of image export job failed due to a memory error.";

// The options page of a format: 0 none, 1 quality, 2 TIFF, 3 PNG.
int optionsTabPage(QVExportFileType type);
struct ProfileKeys {
  std::string type, name;
};
// The preferences that remember a format's output profile at a depth; none for some formats.
std::optional<ProfileKeys> outputProfileKeys(QVExportFileType type, QVBitDepthType depth);
// "(LR:%d, PS:%d, PS-SfW:%d)" for a quality slider value 0..100.
std::string qualityTranslation(float slider);
// The job's TIFF code: LZW and PackBits become none at 16 bits.
int32_t jobTiffCompression(int32_t code, QVBitDepthType depth);
int32_t jobJpegQuality(float slider);
float resolutionPerInch(float resolution, int32_t units);
// A resolution shown in `from` units shown again in `to` units (0 inch, 1 cm, 2 mm).
float convertResolution(float value, int32_t from, int32_t to);
// A size field's value shown in unit `to` instead of `from` (0 pixels, 1 inches, 2 cm, 3 mm) at
// the resolution shown; an old unit out of range counts as pixels.
float convertSize(float value, int32_t from, int32_t to, const ExportScaleOptions& options);
// "%d x %d" of a size rounded.
std::string outputSizeText(QVSize size);
// The output profile of a popup choice: a common profile by its tag, else the listed profile
// of that name; null when it cannot be had.
IccProfileHandle outputProfile(QVGlobalProfiles& profiles, int32_t tag, const std::string& name);
// May the chosen file be written? Sets `overwrite` when it exists and may be replaced.
bool validateExportPath(const std::filesystem::path& path, bool& overwrite);
// What an existing chosen file is to the window the panel exports from.
enum class ExistingFile { Other, ExportedImage, OpenImage };
ExistingFile existingFile(const std::filesystem::path& chosen, const std::filesystem::path& exported,
                          const std::vector<std::filesystem::path>& openImages);
// Asked before OK replaces an existing file; Return and Escape keep it.
inline constexpr int kReplaceButton = 0, kKeepFileButton = 1;
PromptAlert replaceQuestion(const std::filesystem::path& chosen, ExistingFile kind);
// Said instead when the chosen name is a folder's: an export never replaces a folder.
PromptAlert folderNotice(const std::filesystem::path& chosen);
}  // namespace export_panel

// The export panel's state between opening and OK: the options restored from the preferences,
// the format and depth rules, and the job the panel describes.
class ExportPanelModel {
 public:
  explicit ExportPanelModel(foundation::UserDefaults& defaults);

  ExportPanelOptions& options() { return options_; }
  const ExportPanelOptions& options() const { return options_; }
  // TIFF first, then the remembered options when the preferences name a known format.
  void open();
  void formatChange(int index);
  void depthChange(QVBitDepthType depth);
  // The user picked an output profile: remembered for the format and depth.
  void colorSpaceChange(int32_t tag, const std::string& name);
  bool sixteenBitAllowed() const;
  bool metadataAllowed() const;
  // TIFF's LZW and PackBits items are off at 16 bits.
  bool compressedTiffAllowed() const { return options_.depth != kBitDepth16; }
  QVExportFileType fileType() const;
  const std::string& extension() const;
  const std::string& mimeType() const;
  foundation::UserDefaults& defaults() const { return defaults_; }

  // OK: the options into the preferences and the job's fields.
  void writeDefaults(const std::filesystem::path& output, bool saveToOriginalFolder);
  void configureJob(QVJobQueueItem& job, const std::filesystem::path& output, bool overwrite,
                    std::shared_ptr<QVSettings> settings, QVSize source,
                    const IccProfile* profile) const;

 private:
  void selectRememberedProfile();

  foundation::UserDefaults& defaults_;
  ExportPanelOptions options_;
};
