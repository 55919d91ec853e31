/*
 * Prepares the support folder and the preferences at program start. runApplicationStartup fixes
 * the order: the folder is copied first, then the defaults are registered, then the settings
 * location is converted, and last the overwrite warning's stored choice is removed. The copy and
 * the conversion both stop when their target already exists, so running them at each start does
 * not replace newer data.
 */
#include "app/launch/app_startup.h"

#include <string>
#include <system_error>

#include "app/base/file_names.h"
#include "app/base/preview_overlays.h"
#include "app/imagewindow/process_and_overwrite.h"
#include "platform/foundation/folders.h"
#include "settings/preference_names.h"

namespace fs = std::filesystem;
using foundation::PlistData;
using foundation::PlistDictionary;

void migrateSupportFolder(const fs::path& support) {
  std::error_code ec;
  fs::create_directories(support, ec);
  // Decides by what is there now and not by the error code of the creation: an existing folder
  // goes on, while a plain file at this path or a folder that could not be made ends the
  // migration.
  if (!fs::is_directory(support, ec)) return;
  const fs::path current = support / foundation::kApplicationFolderName;
  const fs::path former = support / "Quillmark";
  // Anything at the current path counts, even if it is not a folder, so a later start does not
  // copy over it. Without a folder under the other name there is nothing to copy.
  if (file_names::something_at(current) || !fs::is_directory(former, ec)) return;
  // Subfolders are included, and symbolic links are copied as links instead of being followed. The
  // error code overload keeps a failed copy from throwing out of the start-up.
  fs::copy(former, current, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
}

PlistDictionary registeredPreferenceDefaults() {
  // The working profile and the histogram profile both take this name below, so an edit here
  // changes both defaults.
  const char* kInternalRGB = "Ostravel Internal RGB (ACES with sRGB TRC)";
  // A std::string is not made from a string_view implicitly, so the braced entries need this
  // explicit copy of each name constant.
  const auto key = [](std::string_view name) { return std::string(name); };
  return {
      {key(kGridTypeKey), 1},
      {key(kGridColorKey), archivedColor(0, 0, 0)},
      {key(kGridLineSpacingKey), 256},
      {key(kGridSubdivisionsKey), 1},
      {key(kGridHorizontalLinesKey), 3},
      {key(kGridVerticalLinesKey), 5},
      {key(kShadowWarningLevelKey), 0.2f},
      {key(kShadowWarningColorKey), archivedColor(0, 0, 1)},
      {key(kHighlightWarningLevelKey), 99.8f},
      {key(kHighlightWarningColorKey), archivedColor(1, 0, 0)},
      {key(kSaturationWarningLevelKey), 100.0f},
      {key(kSaturationWarningColorKey), archivedColor(1, 0.5, 0)},
      {"lastExportDescription", "TIFF"},
      {"lastExportDepthType", 1},
      {"lastExportJpegQuality", 100.0f},
      {"lastExportTiffComp", 1},
      {"lastExportTiffLittleEndian", false},
      {"lastExportPngFilter", -1},
      {"lastExportPngInterlace", 0},
      {"lastExportEmbedProfile", true},
      {"lastExportEXIF", true},
      {"lastExportIPTC", true},
      {"lastExportCreateThumbnail", false},
      {"lastExportCreatorCode", 0},
      {"lastExportResolution", 72.0f},
      {"lastExportResolutionUnits", 0},
      {"lastExportScaleToType", 0},
      {"lastExportScaleToPercent", 100.0f},
      {"lastExportScaleToMax", 3000.0f},
      {"lastExportScaleToMaxUnits", 0},
      {"lastExportScaleToWidth", 3000.0f},
      {"lastExportScaleToHeight", 2000.0f},
      {"lastExportScaleToUnits", 0},
      {"lastExportScaleQuality", 10},
      {"lastHistogramType", 4},
      {"RenamePart1", "Original Name"},
      {"lastCurveChannel", 0},
      {"lastToneCurveChannel", 7},
      {key(kWorkingProfileTypeKey), 100},
      {key(kWorkingProfileNameKey), kInternalRGB},
      {"KWv3GlobalCMOutputProfileTypeForJPEG", 1},
      {"KWv3GlobalCMOutputProfileTypeForJP2K", 1},
      {"KWv3GlobalCMOutputProfileTypeForTIFF8", 1},
      {"KWv3GlobalCMOutputProfileTypeForTIFF16", 1},
      {"KWv3GlobalCMOutputProfileTypeForPNG8", 1},
      {"KWv3GlobalCMOutputProfileTypeForPNG16", 1},
      {"KWv3GlobalCMOutputProfileTypeForJXL8", 1},
      {"KWv3GlobalCMOutputProfileTypeForJXL16", 1},
      {"KWv3GlobalCMOutputProfileTypeForPSD8", 1},
      {"KWv3GlobalCMOutputProfileTypeForPSD16", 1},
      {"KWv3GlobalCMOutputProfileTypeForHEIF", 1},
      {key(kHistogramProfileTypeKey), 100},
      {key(kHistogramProfileNameKey), kInternalRGB},
      {key(kCMSystemKey), 0},
      {key(kCMQualityKey), 99},
      {key(kCMIntentKey), 1},
      {key(kCMBlackPointCompKey), true},
      {key(kPreviewCacheSizeKey), 999},
      {key(kWBDropperSizeKey), 3},
      {key(kPreviewBackgroundGrayKey), 0.88f},
      {"DrawPreviewDropShadow", true},
      {key(kNearestNeighbourScalingKey), false},
      {"ShowOpenDialogOnLaunch", true},
      {"OpenPanelAccessoryViewDisclosed", true},
      {"OpenPanelAccessoryViewDisclosedBatch", true},
      {key(kLoadRawImagesOnlyKey), false},
      {"histogramIsOpen", true},
      {"infoPanelIsOpen", false},
      {"exportSaveToOriginalImageFolder", true},
      {"FindAndOpenRawForStandardImages", false},
      {key(kTeleconverterKey), true},
      {key(kCombinePixelShiftKey), true},
  };
}

void convertSettingsLocation(foundation::UserDefaults& defaults) {
  auto former = defaults.object(kFormerImageSettingsLocationKey);
  // Neither location key is in the table of registered defaults, so what is found here does not
  // come from that table. A value under the new key wins, which also makes a second run do
  // nothing.
  if (!former || defaults.object(kImageSettingsLocationKey)) return;
  auto value = former->to_integer();
  // Both tests read the former value, so 1 becomes 2 and is not carried on to 3. Another value,
  // such as 0, writes nothing and leaves the new key unset.
  if (value == 1)
    defaults.set(kImageSettingsLocationKey, 2);
  else if (value == 2)
    defaults.set(kImageSettingsLocationKey, 3);
}

void runApplicationStartup(foundation::UserDefaults& defaults, const fs::path& support) {
  migrateSupportFolder(support);
  defaults.register_defaults(registeredPreferenceDefaults());
  convertSettingsLocation(defaults);
  defaults.remove(kDoNotShowOverwriteWarningKey);
}
