/*
 * Applies the batch window's controls to a list of recipes and turns those recipes into jobs. A
 * control's handler takes the current recipe, sets one or more fields along with those that depend
 * on them, and ends in store, which writes the recipe if something is unwritten. Handlers that
 * change several fields set them first and store once at the end. The list is kept non-empty from
 * make onwards, which current() relies on when it indexes by currentRow_. Alerts, preferences,
 * profiles and job posting go through the hooks, and the code here checks the prompt, defaults and
 * profile hooks before calling them.
 */
#include "app/batch/batch_window_core.h"

#include <algorithm>
#include <cctype>

#include "app/base/prompt_port.h"
#include "app/exportpanel/export_panel.h"
#include "app/preferences/preferences_keys.h"
#include "platform/foundation/user_defaults.h"
#include "settings/preference_names.h"
#include "settings/qv_settings.h"

namespace fs = std::filesystem;
using Fields = QVBatchSettings::Fields;

namespace batch_window {

namespace {

constexpr const char* kSettingsFailedTitle = "Selected Settings Failed To Load";
constexpr const char* kLoadFailedText =
    "The selected file is not a valid Ostravel Rezaruvav settings file or may have been moved or "
    "deleted. This batch will now use the camera default settings.";
constexpr int32_t kTiffUncompressed = 1;
// The highest unit convertSize accepts as a source; a unit added after millimetres needs this
// moved along.
constexpr int32_t kLastScaleUnit = kScaleUnitMillimetres;

// The popup's items in their menu order, each by the file type of its export list row.
struct FormatItem {
  int tag;
  const char* title;
  QVExportFileType fileType;
  int optionsTab;
};
// The order here is the popup's order, while the tags identify the items and need not be
// consecutive. The first entry also serves as the fallback in formatForType, so TIFF has to stay
// on top.
constexpr FormatItem kFormatItems[] = {
    {0, "TIFF", kExportTiff, 2},
    {1, "JPEG (faster)", kExportJpegFaster, 1},
    {2, "JPEG 2000 Image", kExportJpeg2000, 1},
    {3, "PNG", kExportPng, 3},
    {4, "Photoshop", kExportPhotoshop, 0},
    {9, "HEIC", kExportHeic, 1},
    {10, "JPEG (smaller)", kExportJpegSmaller, 1},
    {11, "JPEG XL Lossy", kExportJxlLossy, 1},
    {12, "JPEG XL Lossless", kExportJxlLossless, 0},
    {13, "JPEG XL Near Lossless", kExportJxlNearLossless, 0},
    {14, "Photoshop Large (PSB)", kExportPhotoshopLarge, 0},
};

// The backward search stops at the first non-blank character found from the front, so text made
// only of blanks gives an empty string. Blanks inside stay: " a b " becomes "a b".
std::string trimmed(const std::string& text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  auto begin = std::find_if_not(text.begin(), text.end(), blank);
  auto end = std::find_if_not(text.rbegin(), std::string::const_reverse_iterator(begin), blank);
  return std::string(begin, end.base());
}

}  // namespace

const std::vector<BatchFormat>& formats() {
  // Built once, on first use, and kept for the life of the process, so references to its items
  // stay valid. The outer loop runs over the popup's items to keep menu order; an item whose file
  // type has no row in the export list is left out.
  static const std::vector<BatchFormat> table = [] {
    std::vector<BatchFormat> items;
    for (const FormatItem& item : kFormatItems)
      for (const auto& row : ExporterArray::sharedExporterArray().exporterArray())
        if (row->fileType() == item.fileType)
          items.push_back({item.tag, item.title, item.optionsTab, row});
    return items;
  }();
  return table;
}

const BatchFormat& formatForType(uint32_t fileType) {
  for (const BatchFormat& format : formats())
    if (format.exporter->fileType() == fileType) return format;
  // Needs a table with at least one item. Callers can use the result without a check, even for a
  // file type read from an old or foreign recipe.
  return formats().front();
}

const std::vector<std::string>& settingsFileExtensions() {
  static const std::vector<std::string> extensions = {"qmsf", "kwsettings", "kwpreset", "kwsf",
                                                      "kwpre"};
  return extensions;
}

std::vector<std::string> parseTagNames(const std::string& text) {
  std::vector<std::string> names;
  size_t start = 0;
  // The last piece has no separator after it, so its end is the text's size and start then moves
  // past it, ending the loop. "sky, ;sea" is cut into "sky", " " and "sea"; the blank piece trims
  // to nothing, leaving two names. A separator at the very end only adds one more empty piece.
  while (start <= text.size()) {
    const size_t end = std::min(text.find_first_of(",;", start), text.size());
    if (std::string name = trimmed(text.substr(start, end - start)); !name.empty())
      names.push_back(std::move(name));
    start = end + 1;
  }
  return names;
}

}  // namespace batch_window

// Whether the folder exists is settled before recipes are read, since nothing could be saved
// without it. Null is also returned when the default recipe cannot be made, so a core that exists
// has at least one recipe.
std::unique_ptr<BatchWindowCore> BatchWindowCore::make(Hooks hooks) {
  if (!QVBatchSettings::getBatchSettingsFolderPath()) return nullptr;
  std::vector<std::shared_ptr<QVBatchSettings>> recipes;
  for (auto& recipe : readSavedBatchSettings()) recipes.push_back(std::move(recipe));
  // Written at the first save point, not now.
  if (recipes.empty()) {
    std::shared_ptr<QVBatchSettings> made =
        QVBatchSettings::initWithName(batch_window::kDefaultRecipeName);
    if (!made) return nullptr;
    recipes.push_back(std::move(made));
  }
  return std::unique_ptr<BatchWindowCore>(new BatchWindowCore(std::move(hooks), std::move(recipes)));
}

BatchWindowCore::BatchWindowCore(Hooks hooks, std::vector<std::shared_ptr<QVBatchSettings>> recipes)
    : hooks_(std::move(hooks)), recipes_(std::move(recipes)) {}

void BatchWindowCore::store(const QVBatchSettings& recipe) {
  if (recipe.hasUnwrittenChanges()) recipe.saveToDisk();
}

// The recipe being left is saved before currentRow_ changes, because current() follows that index.
// A row out of range or already current does nothing.
void BatchWindowCore::selectRow(size_t row) {
  if (row >= recipes_.size() || row == currentRow_) return;
  if (current().isEdited()) current().saveToDisk();
  currentRow_ = row;
}

void BatchWindowCore::setEnabled(size_t row, bool enabled) {
  if (row >= recipes_.size()) return;
  recipes_[row]->set(&Fields::enabled, enabled);
  store(*recipes_[row]);
}

// An empty name is ignored and the recipe keeps the one it has.
void BatchWindowCore::setName(size_t row, const std::string& name) {
  if (row >= recipes_.size() || name.empty()) return;
  recipes_[row]->set(&Fields::name, name);
  store(*recipes_[row]);
}

// Takes over a new or copied recipe; null, when it could not be made, leaves the list alone.
// Selecting the added row first saves the recipe being left. The new one is then written whether
// or not it counts as changed, so that it has a file from the start.
void BatchWindowCore::append(std::unique_ptr<QVBatchSettings> recipe) {
  if (!recipe) return;
  recipes_.push_back(std::move(recipe));
  selectRow(recipes_.size() - 1);
  current().saveToDisk();
}

void BatchWindowCore::newRecipe() {
  append(QVBatchSettings::initWithName(batch_window::kNewRecipeName));
}

void BatchWindowCore::duplicateRecipe() { append(current().copy()); }

void BatchWindowCore::deleteCurrentRecipe() {
  // Without a prompt nobody can confirm, so nothing is deleted. The last recipe is refused as
  // well, which keeps the list non-empty and the size() - 1 below from wrapping.
  if (!deleteAllowed() || !hooks_.prompt) return;
  const PromptAlert sheet{PromptAlert::Style::Warning, "Delete Batch Settings",
                          "Are you sure you want to delete the settings \"" +
                              current().fields().name + "\"?",
                          {"Delete", "Cancel"}};
  // The answer is the index of the button: 0 is "Delete", and anything else leaves the recipe in
  // place.
  if (hooks_.prompt->ask(sheet) != 0) return;
  const size_t row = currentRow_;
  recipes_[row]->deleteFromDisk();
  recipes_.erase(recipes_.begin() + static_cast<std::ptrdiff_t>(row));
  // The recipe that moves up into the gap becomes current, or the new last one when the end was
  // deleted. Deleting row 2 of three leaves two recipes and gives min(2, 1) = 1; deleting row 0
  // stays at 0.
  currentRow_ = std::min(row, recipes_.size() - 1);
}

// The file's name and path are cleared along with the choice, so a recipe on a fixed item carries
// no leftover reference to a saved settings file.
void BatchWindowCore::chooseSettings(int32_t choice) {
  QVBatchSettings& recipe = current();
  recipe.set(&Fields::settingsChoice, choice);
  recipe.set(&Fields::settingsName, std::nullopt);
  recipe.setSettingsPath(std::nullopt);
  store(recipe);
}

void BatchWindowCore::chooseSavedSettings(const std::string& title, const fs::path& path) {
  QVBatchSettings& recipe = current();
  if (recipe.settingsPath() == path) return;
  std::error_code ec;
  // With the error code the test does not throw, and a path that cannot be examined counts as
  // missing. The recipe is switched to the current settings before the alert is shown, so it is
  // already usable while the user reads it.
  if (!fs::exists(path, ec)) {
    chooseSettings(batch_window::kCurrentImageSettings);
    settingsFailedAlert(
        "The selected settings file may have been moved or deleted or is invalid. This batch "
        "will now use the current settings.");
    return;
  }
  // Choice, title and path belong together: the choice says a file is used, the path says which,
  // and the title is the name kept for it. They are stored in one go.
  recipe.set(&Fields::settingsChoice, batch_window::kSavedSettingsFile);
  recipe.set(&Fields::settingsName, title);
  recipe.setSettingsPath(path);
  store(recipe);
}

bool BatchWindowCore::loadSettingsFile(const fs::path& path) {
  if (hooks_.defaults) hooks_.defaults->set(kLastSettingsDirKey, path.parent_path().string());
  // The settings are read here only to see that the file is valid, and the result is dropped; the
  // recipe keeps the path, not the values. The title is the file name without its extension, so
  // "Portrait.qmsf" is kept as "Portrait".
  if (!QVSettings::initWithFileAtPath(path)) {
    settingsFailedAlert(batch_window::kLoadFailedText);
    return false;
  }
  chooseSavedSettings(path.stem().string(), path);
  return true;
}

void BatchWindowCore::settingsFailedAlert(const std::string& text) {
  if (hooks_.prompt)
    hooks_.prompt->ask(
        {PromptAlert::Style::Warning, batch_window::kSettingsFailedTitle, text, {"OK"}});
}

void BatchWindowCore::saveToOriginalFolder() { set(&Fields::saveToOriginalFolder, true); }

void BatchWindowCore::saveToFolder(const fs::path& folder) {
  std::error_code ec;
  if (folder.empty() || !fs::is_directory(folder, ec)) {
    saveToOriginalFolder();
    return;
  }
  // Set on the recipe directly, without storing, so that the flag and the folder path reach the
  // file in the same write.
  current().set(&Fields::saveToOriginalFolder, false);
  set(&Fields::saveToFolderPath, folder.string());
}

void BatchWindowCore::setNaming(const Naming& naming) {
  QVBatchSettings& recipe = current();
  recipe.set(&Fields::renamePart1, naming.parts[0]);
  recipe.set(&Fields::renamePart2, naming.parts[1]);
  recipe.set(&Fields::renamePart3, naming.parts[2]);
  recipe.set(&Fields::renamePart4, naming.parts[3]);
  recipe.set(&Fields::renameCaseFormat, naming.caseFormat);
  recipe.set(&Fields::renameDateFormat, naming.dateFormat);
  recipe.set(&Fields::renameDateSeparator, naming.dateSeparator);
  // The starting number has a setter of its own, called only when the number really differs; the
  // other naming fields are set whether they changed or not.
  if (naming.start != recipe.fields().renameNumberStart) recipe.setRenameNumberStart(naming.start);
  recipe.set(&Fields::renameNumberIncrement, naming.increment);
  recipe.set(&Fields::renameNumberDigits, naming.digits);
  store(recipe);
}

// Rewrites everything in the recipe that depends on the format. A tag the popup does not offer
// leaves the recipe untouched.
void BatchWindowCore::formatChange(int tag) {
  const auto found = std::find_if(batch_window::formats().begin(), batch_window::formats().end(),
                                  [tag](const BatchFormat& format) { return format.tag == tag; });
  if (found == batch_window::formats().end()) return;
  QVBatchSettings& recipe = current();
  const ExporterObject& format = *found->exporter;
  recipe.setExportDescription(found->title, format.extension(), format.mimeType(),
                              format.fileType());
  // The depth is only ever lowered here: moving on to a format that does carry 16 bits keeps the 8
  // until depthChange raises it.
  if (!format.supports16bitChannels()) recipe.set(&Fields::exportDepthType, kBitDepth8);
  // Metadata is turned on wherever the format carries it.
  recipe.set(&Fields::exportEmbedEXIF, format.supportsEXIF());
  // IPTC follows the same capability as EXIF, which is also the one metadataAllowed reports to the
  // window.
  recipe.set(&Fields::exportEmbedIPTC, format.supportsEXIF());
  recipe.set(&Fields::exportEmbedProfile, format.supportsICCProfile());
  store(recipe);
}

bool BatchWindowCore::sixteenBitAllowed() const {
  return batch_window::formatForType(current().fields().exportFileType)
      .exporter->supports16bitChannels();
}

// The counterpart of depthChange, which resets the compression when 16 bits are chosen; the two
// must agree on which depth excludes compression.
bool BatchWindowCore::compressedTiffAllowed() const {
  return current().fields().exportDepthType != kBitDepth16;
}

bool BatchWindowCore::metadataAllowed() const {
  return batch_window::formatForType(current().fields().exportFileType).exporter->supportsEXIF();
}

void BatchWindowCore::depthChange(QVBitDepthType depth) {
  QVBatchSettings& recipe = current();
  // Compression and thumbnail are ruled out at 16 bits, so both are reset before the depth is
  // stored and the file does not hold a pair the window would not offer. Going back to 8 bits
  // allows them again but does not restore the earlier choices.
  if (depth == kBitDepth16) {
    recipe.set(&Fields::exportTiffCompressionType, batch_window::kTiffUncompressed);
    recipe.set(&Fields::exportEmbedThumbnail, false);
  }
  set(&Fields::exportDepthType, depth);
}

void BatchWindowCore::jpegQualityChange(double sliderValue) {
  set(&Fields::exportJpegQuality, export_panel::jobJpegQuality(float(sliderValue)));
}

// Text without a single name, such as "; ,", leaves the recipe's tags as they are, so clearing the
// field does not clear the tags.
void BatchWindowCore::tagNamesChange(const std::string& text) {
  std::vector<std::string> names = batch_window::parseTagNames(text);
  if (!names.empty()) set(&Fields::spotlightTagNames, std::move(names));
}

void BatchWindowCore::colorSpaceChange(int32_t tag, const std::string& title) {
  const IccProfileHandle profile =
      hooks_.outputProfile ? hooks_.outputProfile(tag, title) : nullptr;
  // Returning before the first change is what keeps the old profile when the hook is absent or
  // yields nothing.
  if (!profile) return;
  current().setDestProfile(profile.get());
  // Only a common profile has a type to record: tag 5000 gives type 104. For a listed profile, tag
  // 0, no entry matches and this loop sets nothing.
  for (const batch_window::CommonProfile& common : batch_window::kCommonProfiles)
    if (common.tag == tag) current().set(&Fields::destProfileType, common.type);
  store(current());
}

bool BatchWindowCore::thumbnailAllowed() const {
  const Fields& fields = current().fields();
  return fields.exportFileType == kExportTiff && fields.exportDepthType == kBitDepth8;
}

void BatchWindowCore::creatorCodeChange(bool use, const std::string& text) {
  if (use) {
    current().setExportCreatorCodeWithString(text);
  } else {
    // Zero stands for no creator code, and creatorText shows it as an empty field.
    current().set(&Fields::exportCreatorCode, 0u);
  }
  store(current());
}

std::string BatchWindowCore::creatorText() const {
  const uint32_t code = current().fields().exportCreatorCode;
  std::string text;
  // The highest byte is the first character. 0x41204220 gives "A B " and, after trimming, "A B":
  // characters that are neither letters nor digits go from the ends only, and the blank inside
  // stays.
  for (int shift = 24; shift >= 0; shift -= 8) text += char((code >> shift) & 0xFF);
  // The cast is needed because isalnum is undefined for negative values, which a byte above 127
  // becomes where char is signed.
  auto alnum = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && !alnum(text.back())) text.pop_back();
  while (!text.empty() && !alnum(text.front())) text.erase(text.begin());
  return code ? text : std::string();
}

void BatchWindowCore::openWithChange(bool enabled, const std::string& name) {
  current().set(&Fields::openWithAppEnabled, enabled);
  set(&Fields::openWithAppName, name);
}

std::string BatchWindowCore::colorSpaceTitle() const {
  return current().destProfileDescription().value_or("sRGB");
}

void BatchWindowCore::resolutionUnitChange(int32_t units) {
  QVBatchSettings& recipe = current();
  const Fields& fields = recipe.fields();
  // Choosing the unit already in use stops here, which spares the value a needless conversion and
  // the rounding that could come with it.
  if (units == fields.exportUnits) return;
  // Converted while the recipe still holds the old unit; setting the new unit first would lose
  // what the number was measured in.
  const float converted = export_panel::convertResolution(fields.exportResolution,
                                                          fields.exportUnits, units);
  recipe.set(&Fields::exportUnits, units);
  set(&Fields::exportResolution, converted);
}

float BatchWindowCore::convertSize(float value, int32_t from, int32_t to) const {
  // A unit out of range read from a file leaves the value as it is.
  if (from < kScaleUnitPixels || from > batch_window::kLastScaleUnit) return value;
  ExportScaleOptions options;
  // Lengths and pixels can only be related through a resolution, so the recipe's own value and its
  // unit go along with the size.
  options.resolution = current().fields().exportResolution;
  options.resolutionUnits = current().fields().exportUnits;
  return export_panel::convertSize(value, from, to, options);
}

void BatchWindowCore::scaleToMaxUnitChange(int32_t units) {
  QVBatchSettings& recipe = current();
  const Fields& fields = recipe.fields();
  if (units == fields.scaleToMaxUnits) return;
  // convertSize reads the resolution from the recipe, so the result depends on the resolution at
  // the moment the unit is switched.
  const float max = convertSize(fields.scaleToMax, fields.scaleToMaxUnits, units);
  recipe.set(&Fields::scaleToMaxUnits, units);
  set(&Fields::scaleToMax, max);
}

void BatchWindowCore::scaleToUnitChange(int32_t units) {
  QVBatchSettings& recipe = current();
  const Fields& fields = recipe.fields();
  if (units == fields.scaleToUnits) return;
  // Both sides are converted before the unit changes, so width and height are read in the same old
  // unit. The last set stores all three fields together.
  const float width = convertSize(fields.scaleToWidth, fields.scaleToUnits, units);
  const float height = convertSize(fields.scaleToHeight, fields.scaleToUnits, units);
  recipe.set(&Fields::scaleToUnits, units);
  recipe.set(&Fields::scaleToWidth, width);
  set(&Fields::scaleToHeight, height);
}

// Edits are normally stored as they are made; this catches a current recipe that still counts as
// edited when the window goes.
void BatchWindowCore::windowClosing() {
  if (current().isEdited()) current().saveToDisk();
}

// A new creator is made for each request, so it starts from the recipes and preferences as they
// stand at that moment.
QVBatchJobCreator BatchWindowCore::jobCreator() const {
  QVBatchJobCreator::Hooks hooks;
  hooks.panelSettings = hooks_.panelSettings;
  hooks.postJobs = hooks_.postJobs;
  // The prompt pointer is captured by value, so the alert does not reach back into this object;
  // the prompt itself must outlive the creator.
  hooks.alert = [prompt = hooks_.prompt](const std::string& title, const std::string& text) {
    if (prompt) prompt->ask({PromptAlert::Style::Warning, title, text, {"OK"}});
  };
  if (hooks_.defaults) {
    hooks.loadRawImagesOnly = hooks_.defaults->bool_for_key(kLoadRawImagesOnlyKey);
    if (const auto apps = hooks_.defaults->dictionary_for_key("openWithApps")) {
      // The map is created only when the preference exists, which keeps "no list recorded"
      // distinct from an empty list. Entries whose value is not text are skipped.
      hooks.openWithApps.emplace();
      for (const auto& [name, path] : *apps)
        if (const auto text = path.as_string()) (*hooks.openWithApps)[name] = *text;
    }
  }
  return QVBatchJobCreator(recipes_, std::move(hooks), hooks_.services);
}

void BatchWindowCore::createJobsForFiles(const std::vector<fs::path>& paths, bool openSubfolders) {
  jobCreator().createJobsForFiles(paths, openSubfolders);
}

void BatchWindowCore::createJobsForImageDocs(
    const std::vector<std::shared_ptr<BatchImageDocument>>& docs) {
  jobCreator().createJobsForImageDocs(docs);
}
