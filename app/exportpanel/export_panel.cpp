/*
 * Holds the rules of the export panel and the model that carries its choices from opening to the
 * finished job. The free functions convert panel values into shown text, preference keys and job
 * units, and judge the chosen file. The model's open() restores the last options, the change
 * methods keep format, depth, compression and profile consistent, and writeDefaults() and
 * configureJob() pass the result on. Output profiles are remembered separately, under keys made
 * from format and depth, as soon as one is picked.
 */
#include "app/exportpanel/export_panel.h"

#include <cmath>
#include <cstdio>
#include <system_error>
#include <unistd.h>

#include "app/base/file_names.h"
#include "app/base/global_profiles.h"
#include "color/profiles_list.h"
#include "export/job_queue_item.h"
#include "platform/foundation/user_defaults.h"
#include "settings/qv_settings.h"

namespace export_panel {

// Formats not listed here, such as lossless JXL and Photoshop, have no options page and give 0.
int optionsTabPage(QVExportFileType type) {
  if (type == kExportJpegFaster || type == kExportJpegSmaller || type == kExportJpeg2000 ||
      type == kExportHeic || type == kExportJxlLossy)
    return 1;
  if (type == kExportTiff) return 2;
  if (type == kExportPng) return 3;
  return 0;
}

// Related formats share a pair of keys: both JPEG kinds use one, and the three JXL kinds share one
// for each depth. JPEG, HEIF and JP2K keys ignore the depth, so their profile is remembered once.
std::optional<ProfileKeys> outputProfileKeys(QVExportFileType type, QVBitDepthType depth) {
  const auto keys = [](const std::string& suffix) {
    return ProfileKeys{"KWv3GlobalCMOutputProfileTypeFor" + suffix,
                       "KWv3GlobalCMOutputProfileNameFor" + suffix};
  };
  const std::string bits = depth == kBitDepth16 ? "16" : "8";
  if (type == kExportTiff) return keys("TIFF" + bits);
  if (type == kExportPng) return keys("PNG" + bits);
  if (type == kExportJxlLossless || type == kExportJxlNearLossless || type == kExportJxlLossy)
    return keys("JXL" + bits);
  if (type == kExportPhotoshop || type == kExportPhotoshopLarge) return keys("PSD" + bits);
  if (type == kExportJpegFaster || type == kExportJpegSmaller) return keys("JPEG");
  if (type == kExportHeic) return keys("HEIF");
  if (type == kExportJpeg2000) return keys("JP2K");
  return std::nullopt;
}

std::string qualityTranslation(float slider) {
  // The slider's 0..100 is squeezed into 50..99, and the three figures are read off that scale. A
  // slider at 80 gives 89.2, rounded to 89, and so the text "(LR:52, PS:3, PS-SfW:77)".
  const float e = std::round(slider / 100.0f * 49.0f + 50.0f);
  const int lr = e >= 79 ? int(std::round((e - 78) / 21 * 100)) : 0;
  // Photoshop's 0..12 levels from 81 upward.
  int ps = 0;
  // Tested from the top down, so each branch needs only its lower bound. From 89 to 97 the level
  // rises by one a step, 3 to 11; 98 and 99 are both 12.
  if (e >= 98)
    ps = 12;
  else if (e >= 89)
    ps = int(e) - 86;
  else if (e >= 86)
    ps = 2;
  else if (e >= 81)
    ps = 1;
  // Starts at 56 with 2 and reaches 100 at 99; anything lower shows 0.
  const int sfw = e >= 56 ? int(std::round((e - 55) / 44 * 100)) : 0;
  char text[64];
  std::snprintf(text, sizeof text, "(LR:%d, PS:%d, PS-SfW:%d)", lr, ps, sfw);
  return text;
}

int32_t jobTiffCompression(int32_t code, QVBitDepthType depth) {
  // Any depth other than 8 bits loses these two compressions; other codes pass through unchanged.
  if (depth != kBitDepth8 && (code == kTiffLzw || code == kTiffPackBits)) return kTiffNone;
  return code;
}

// The job counts quality in 0..1024: a slider at 50 gives 512, and 80 gives 819.
int32_t jobJpegQuality(float slider) { return int32_t(double(slider) / 100 * 1024 + 0.5); }

// Units are 1 for centimetres and 2 for millimetres, so 100 per centimetre becomes 254 per inch.
// Any other unit is taken as per inch already.
float resolutionPerInch(float resolution, int32_t units) {
  if (units == 1) return resolution * 2.54f;
  if (units == 2) return resolution * 25.4f;
  return resolution;
}

float convertResolution(float value, int32_t from, int32_t to) {
  // Pixels per inch, per centimetre and per millimetre, as multiples of per inch.
  static constexpr float kPerInch[] = {1.0f, 2.54f, 25.4f};
  // The range test also guards the table lookups below; a unit outside it leaves the value as it
  // was.
  if (from == to || from < 0 || from > 2 || to < 0 || to > 2) return value;
  // Goes by way of pixels per inch: 300 per inch shown per centimetre is 300 * 1 / 2.54, about
  // 118.1.
  return value * kPerInch[from] / kPerInch[to];
}

float convertSize(float value, int32_t from, int32_t to, const ExportScaleOptions& options) {
  // An old unit out of range counts as pixels.
  const auto perUnit = [&options](int32_t unit) {
    // A negative answer marks a unit that is out of range; a factor of 1 makes it behave as
    // pixels.
    const double ppu = pixelsPerUnit(options, unit);
    return ppu < 0 ? 1.0f : float(ppu);
  };
  if (from == to) return value;
  // Converts to pixels first, then to the new unit: with 72 pixels to the new unit, 144 pixels
  // become 2.
  return value * perUnit(from) * (1.0f / perUnit(to));
}

std::string outputSizeText(QVSize size) {
  char text[64];
  std::snprintf(text, sizeof text, "%d x %d", int(size.width + 0.5), int(size.height + 0.5));
  return text;
}

// Tags 1, 2, 3, 5000 and 5001 pick a common profile, which is retained because the returned handle
// needs a reference of its own. The name matters only for other tags, among them the 0 that stands
// for a listed profile.
IccProfileHandle outputProfile(QVGlobalProfiles& profiles, int32_t tag, const std::string& name) {
  switch (tag) {
    case 1:
      return icc_profile_retain(profiles.sRGB_Profile());
    case 2:
      return icc_profile_retain(profiles.adobeRGB_Profile());
    case 3:
      return icc_profile_retain(profiles.proPhotoRGB_Profile());
    case 5000:
      return icc_profile_retain(profiles.displayP3_Profile());
    case 5001:
      return icc_profile_retain(profiles.rec2020_Profile());
    default:
      return QVProfilesList::sharedProfilesList().loadOutputProfile(name);
  }
}

bool validateExportPath(const std::filesystem::path& path, bool& overwrite) {
  // Cleared first, so it stays false both for a new file and for a refused one.
  overwrite = false;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return true;
  // Replacing needs the file writable and its folder writable (to delete it).
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  // Deleting an entry needs write and search permission on its folder, hence X_OK. For a bare name
  // such as "out.tif" the folder tested is the current one.
  if (::access(path.c_str(), W_OK) != 0 || ::access(folder.c_str(), W_OK | X_OK) != 0)
    return false;
  overwrite = true;
  return true;
}

ExistingFile existingFile(const std::filesystem::path& chosen, const std::filesystem::path& exported,
                          const std::vector<std::filesystem::path>& openImages) {
  std::error_code ec;
  // equivalent() compares the files themselves, so another spelling of the path or a link still
  // matches. An error counts as no match. The exported image is tested before the open ones, so it
  // gets its own answer even when it is in that list too.
  if (std::filesystem::equivalent(chosen, exported, ec)) return ExistingFile::ExportedImage;
  for (const std::filesystem::path& image : openImages)
    if (std::filesystem::equivalent(chosen, image, ec)) return ExistingFile::OpenImage;
  return ExistingFile::Other;
}

// The button order must agree with kReplaceButton (0) and kKeepFileButton (1), because the default
// button is given as an index into that list.
PromptAlert replaceQuestion(const std::filesystem::path& chosen, ExistingFile kind) {
  std::string message;
  switch (kind) {
    case ExistingFile::ExportedImage:
      message =
          "It is the image being exported. Replacing it closes the image and writes the export "
          "over it: the original image is lost.";
      break;
    case ExistingFile::OpenImage:
      message =
          "It is an image open in this window. Replacing it closes that image and writes the "
          "export over it: the original image is lost.";
      break;
    case ExistingFile::Other:
      message = "A file with the same name already exists in “" +
                file_names::containing_folder_name(chosen) +
                "”. Replacing it will overwrite its current contents.";
      break;
  }
  // Return keeps the file: a slip of the key must not lose it.
  return {PromptAlert::Style::Warning,
          "“" + chosen.filename().string() + "” already exists. Do you want to replace it?",
          message,
          {"Replace", "Cancel"},
          kKeepFileButton};
}

PromptAlert folderNotice(const std::filesystem::path& chosen) {
  // A name typed with a closing slash names the folder before it.
  const std::filesystem::path folder = chosen.has_filename() ? chosen : chosen.parent_path();
  return {PromptAlert::Style::Warning,
          file_names::folder_exists_sentence(folder),
          "An export never replaces a folder. Choose another name for the exported file.",
          {"OK"}};
}

}  // namespace export_panel

namespace {

// The one list that formatIndex refers to; an index means nothing outside it.
const std::vector<std::shared_ptr<const ExporterObject>>& formats() {
  return ExporterArray::sharedExporterArray().exporterArray();
}

}  // namespace

// The preferences are held by reference and must outlive the model.
ExportPanelModel::ExportPanelModel(foundation::UserDefaults& defaults) : defaults_(defaults) {}

// The index is used unchecked here and in the getters below. formatChange() refuses indexes
// outside the list, so code that writes formatIndex through options() has to keep to the same
// range.
QVExportFileType ExportPanelModel::fileType() const {
  return formats()[size_t(options_.formatIndex)]->fileType();
}

const std::string& ExportPanelModel::extension() const {
  return formats()[size_t(options_.formatIndex)]->extension();
}

const std::string& ExportPanelModel::mimeType() const {
  return formats()[size_t(options_.formatIndex)]->mimeType();
}

bool ExportPanelModel::sixteenBitAllowed() const {
  return formats()[size_t(options_.formatIndex)]->supports16bitChannels();
}

bool ExportPanelModel::metadataAllowed() const {
  return formats()[size_t(options_.formatIndex)]->supportsEXIF();
}

// Starts from TIFF so that the options are consistent even when no known format is remembered. The
// tag names are restored in either case, because they are read before the early return.
void ExportPanelModel::open() {
  // The first format stands in if the list has no TIFF.
  int tiff = 0;
  for (size_t i = 0; i < formats().size(); ++i)
    if (formats()[i]->fileType() == kExportTiff) tiff = int(i);
  formatChange(tiff);
  options_.tagNames.clear();
  if (const auto names = defaults_.array_for_key("lastExportTagNames")) {
    for (const foundation::PlistValue& name : *names)
      if (const std::string* text = name.as_string(); text && !text->empty())
        options_.tagNames.push_back(*text);
  }
  const auto description = defaults_.string_for_key("lastExportDescription");
  // The format is remembered by its description, not its index, so a reordered list still finds
  // it.
  int remembered = -1;
  for (size_t i = 0; description && i < formats().size(); ++i)
    if (formats()[i]->description() == *description) remembered = int(i);
  if (remembered < 0) return;
  // Must come before the reads below: it sets the metadata boxes and may lower the depth, which
  // would undo restored values.
  formatChange(remembered);
  ExportPanelOptions& o = options_;
  o.depth = QVBitDepthType(defaults_.integer_for_key("lastExportDepthType"));
  o.tiffCompression = int32_t(defaults_.integer_for_key("lastExportTiffComp"));
  o.jpegQuality = defaults_.float_for_key("lastExportJpegQuality");
  o.pngFilter = int32_t(defaults_.integer_for_key("lastExportPngFilter"));
  o.pngInterlace = int32_t(defaults_.integer_for_key("lastExportPngInterlace"));
  o.embedEXIF = defaults_.bool_for_key("lastExportEXIF");
  o.embedIPTC = defaults_.bool_for_key("lastExportIPTC");
  const float resolution = defaults_.float_for_key("lastExportResolution");
  // A stored resolution of 0 is unusable and becomes 72.
  o.scale.resolution = resolution == 0 ? 72.0f : resolution;
  o.scale.resolutionUnits = int32_t(defaults_.integer_for_key("lastExportResolutionUnits"));
  o.scale.scaleToOption = int32_t(defaults_.integer_for_key("lastExportScaleToType"));
  o.scale.scaleToPercent = defaults_.float_for_key("lastExportScaleToPercent");
  o.scale.scaleToMax = defaults_.float_for_key("lastExportScaleToMax");
  o.scale.scaleToMaxUnits = int32_t(defaults_.integer_for_key("lastExportScaleToMaxUnits"));
  o.scale.scaleToWidth = defaults_.float_for_key("lastExportScaleToWidth");
  o.scale.scaleToHeight = defaults_.float_for_key("lastExportScaleToHeight");
  o.scale.scaleToUnits = int32_t(defaults_.integer_for_key("lastExportScaleToUnits"));
  // A stored quality of 0 likewise becomes the plain high quality.
  const int64_t quality = defaults_.integer_for_key("lastExportScaleQuality");
  o.scaleQuality = QVScaleQuality(quality == 0 ? kScalePlainHighQuality : quality);
}

// An index outside the list changes nothing. The depth is lowered before the profile is looked up,
// because the preference keys depend on it. Moving from 16-bit TIFF to a format without 16-bit
// channels sets 8 bits, and moving back does not raise the depth again.
void ExportPanelModel::formatChange(int index) {
  if (index < 0 || size_t(index) >= formats().size()) return;
  options_.formatIndex = index;
  if (!sixteenBitAllowed()) options_.depth = kBitDepth8;
  selectRememberedProfile();
  // A format that carries metadata starts with both boxes on.
  options_.embedEXIF = options_.embedIPTC = metadataAllowed();
}

// Values other than the two known depths are ignored. Returning to 8 bits leaves the compression
// at none, but the profile is looked up afresh, as TIFF, PNG, JXL and PSD remember one for each
// depth.
void ExportPanelModel::depthChange(QVBitDepthType depth) {
  if (depth != kBitDepth8 && depth != kBitDepth16) return;
  options_.depth = depth;
  // At 16 bits the first compression item (none) is chosen.
  if (depth == kBitDepth16) options_.tiffCompression = export_panel::kTiffNone;
  selectRememberedProfile();
}

void ExportPanelModel::selectRememberedProfile() {
  const auto keys = export_panel::outputProfileKeys(fileType(), options_.depth);
  // Tag 1, sRGB, is the fallback when the format has no keys or nothing usable is stored.
  options_.profileTag = 1;
  options_.profileName.clear();
  if (!keys) return;
  const int64_t type = defaults_.integer_for_key(keys->type);
  const auto name = defaults_.string_for_key(keys->name);
  // The preferences mark a named profile with type 100, while the options use tag 0 with the name.
  // Type 100 without a name keeps the fallback; any other type except 0 is itself the tag, so 5000
  // selects Display P3.
  if (type == export_panel::kNamedProfileType && name) {
    options_.profileTag = 0;
    options_.profileName = *name;
  } else if (type != 0 && type != export_panel::kNamedProfileType) {
    options_.profileTag = int32_t(type);
  }
}

// The counterpart of selectRememberedProfile(): tag 0 is stored as type 100 with its name, other
// tags as they are. A format without keys still takes the choice, but it is not remembered.
void ExportPanelModel::colorSpaceChange(int32_t tag, const std::string& name) {
  options_.profileTag = tag;
  options_.profileName = tag == 0 ? name : std::string();
  const auto keys = export_panel::outputProfileKeys(fileType(), options_.depth);
  if (!keys) return;
  if (tag == 0) {
    defaults_.set(keys->type, export_panel::kNamedProfileType);
    defaults_.set(keys->name, name);
  } else {
    defaults_.set(keys->type, tag);
    // Drops the name of an earlier listed profile, which no longer belongs to the stored type.
    defaults_.remove(keys->name);
  }
}

void ExportPanelModel::writeDefaults(const std::filesystem::path& output,
                                     bool saveToOriginalFolder) {
  const ExportPanelOptions& o = options_;
  // The export folder is remembered only when the user chose one, not when the file goes beside
  // its original.
  if (!saveToOriginalFolder) defaults_.set("lastExportDir", output.parent_path().string());
  defaults_.set("lastExportDescription", formats()[size_t(o.formatIndex)]->description());
  defaults_.set("lastExportDepthType", o.depth);
  defaults_.set("lastExportJpegQuality", o.jpegQuality);
  // Stored as the job gets it, so LZW at 16 bits is remembered as none.
  defaults_.set("lastExportTiffComp", export_panel::jobTiffCompression(o.tiffCompression, o.depth));
  // This value, the embedded profile, the thumbnail and the creator code are written as constants;
  // open() reads none of them.
  defaults_.set("lastExportTiffLittleEndian", true);
  defaults_.set("lastExportPngFilter", o.pngFilter);
  defaults_.set("lastExportPngInterlace", o.pngInterlace);
  defaults_.set("lastExportEmbedProfile", true);
  defaults_.set("lastExportEXIF", o.embedEXIF);
  defaults_.set("lastExportIPTC", o.embedIPTC);
  defaults_.set("lastExportCreateThumbnail", false);
  defaults_.set("lastExportCreatorCode", 0);
  defaults_.set("lastExportResolution", o.scale.resolution);
  defaults_.set("lastExportResolutionUnits", o.scale.resolutionUnits);
  defaults_.set("lastExportScaleToType", o.scale.scaleToOption);
  defaults_.set("lastExportScaleToPercent",
                o.scale.scaleToPercent == 0 ? 100.0f : o.scale.scaleToPercent);
  defaults_.set("lastExportScaleToMax", o.scale.scaleToMax);
  defaults_.set("lastExportScaleToMaxUnits", o.scale.scaleToMaxUnits);
  defaults_.set("lastExportScaleToWidth", o.scale.scaleToWidth);
  defaults_.set("lastExportScaleToHeight", o.scale.scaleToHeight);
  defaults_.set("lastExportScaleToUnits", o.scale.scaleToUnits);
  defaults_.set("lastExportScaleQuality", o.scaleQuality);
  // An empty list removes the key, so tags from an earlier export do not come back in open().
  if (o.tagNames.empty()) {
    defaults_.remove("lastExportTagNames");
  } else {
    foundation::PlistArray names(o.tagNames.begin(), o.tagNames.end());
    defaults_.set("lastExportTagNames", names);
  }
}

// Translates the panel's values into the job's: quality to 0..1024, compression to what the depth
// allows, resolution to pixels per inch, and the scale options to a size worked out from `source`.
// The options themselves stay unchanged.
void ExportPanelModel::configureJob(QVJobQueueItem& job, const std::filesystem::path& output,
                                    bool overwrite, std::shared_ptr<QVSettings> settings,
                                    QVSize source, const IccProfile* profile) const {
  const ExportPanelOptions& o = options_;
  job.setShouldOverwriteOriginal(overwrite);
  job.setSettings(std::move(settings));
  job.setOutputFilePath(output.string());
  job.setJobName(output.filename().string());
  job.setImageProcessingNeeded(true);
  ExportJobFormat{fileType(),
                  export_panel::jobJpegQuality(o.jpegQuality),
                  export_panel::jobTiffCompression(o.tiffCompression, o.depth),
                  o.pngFilter,
                  o.pngInterlace,
                  o.depth,
                  o.embedEXIF,
                  o.embedIPTC}
      .apply(job);
  job.setResolution(export_panel::resolutionPerInch(o.scale.resolution, o.scale.resolutionUnits));
  job.setOutputSize(outputSizeForExportOptions(o.scale, source));
  job.setScaleQuality(o.scaleQuality);
  // The XMP choice is passed on only along with tag names, as it has no meaning without them.
  if (!o.tagNames.empty()) {
    job.setSpotlightTagNames(o.tagNames);
    job.setEmbedSpotlightTagNamesInXMP(o.embedTagNamesInXMP);
  }
  job.setOutputProfile(profile);
  // The options hold just the application's name; its path comes from the "openWithApps"
  // dictionary. If the name is not found there, or its entry is not text, the job's path is not
  // set.
  if (o.openWith && !o.openWithApp.empty())
    if (const auto apps = defaults_.dictionary_for_key("openWithApps"))
      if (const auto app = apps->find(o.openWithApp); app != apps->end() && app->second.as_string())
        job.setOpenWithAppPath(*app->second.as_string());
}
