/*
 * Finds, loads, saves and deletes the settings that belong to one image document, and switches the
 * document between kinds of settings. The location preference, read anew where it matters, decides
 * between the shared catalog and files worked out from the image's path. currentSettings_ is a
 * cache: a switch with a null object normally empties it, and the next currentSettings() call
 * builds it again from settingsType_. Switches go through setCurrentImageSettings, which registers
 * undo before it changes anything and then marks the document edited, so callers that end in a
 * saved state must clear the change count afterwards.
 */
#include <cmath>
#include <system_error>

#include "app/base/file_names.h"
#include "app/document/image_document.h"
#include "app/document/image_settings_catalog.h"
#include "app/document/settings_sidecars.h"
#include "platform/foundation/trash.h"
#include "platform/foundation/user_defaults.h"
#include "settings/qv_settings.h"
#include "settings/settings_services.h"

namespace {

namespace fs = std::filesystem;

// The current file wins; the former one is read when the current one is absent or fails to load.
// Null means that neither gave settings.
std::shared_ptr<QVSettings> load_pair(const SettingsFiles& files) {
  if (is_settings_file(files.current))
    if (auto settings = QVSettings::initWithFileAtPath(files.current)) return settings;
  if (is_settings_file(files.former)) return QVSettings::initWithFileAtPath(files.former);
  return nullptr;
}

// A missing file is gone already; a folder is never removed.
bool delete_settings_file(const fs::path& path) {
  std::error_code ec;
  if (!file_names::something_at(path)) return true;
  if (fs::is_directory(path, ec)) return false;
  if (foundation::move_to_trash(path)) return true;
  // When the trash does not take the file it is removed for good. The error_code form answers
  // false on failure instead of throwing.
  return fs::remove(path, ec);
}

}  // namespace

std::shared_ptr<QVSettings> QVImageDocument::newImageSettings() const {
  int64_t location = image_settings_location();
  if (path_.empty()) return nullptr;
  if (is_catalog_location(location))
    return imageSettingsCatalog().newImageSettingsForImageAt(path_);
  return load_pair(settings_files_for(path_, location));
}

bool QVImageDocument::hasImageSettings() const {
  int64_t location = image_settings_location();
  if (path_.empty()) return false;
  if (is_catalog_location(location)) {
    auto settings_path = imageSettingsCatalog().imageSettingsPathForImageAt(path_);
    // A catalog entry alone is not enough: the file it names must pass as a settings file too.
    return settings_path && is_settings_file(*settings_path);
  }
  SettingsFiles files = settings_files_for(path_, location);
  return is_settings_file(files.current) || is_settings_file(files.former);
}

// Files beside the image count as an alternate only while a catalog is in use; otherwise they are
// the image's own settings and the answer is false.
bool QVImageDocument::hasImageSettingsAlternate() const {
  int64_t location = image_settings_location();
  if (path_.empty() || !is_catalog_location(location)) return false;
  for (int64_t beside : {0, 1}) {
    SettingsFiles files = settings_files_for(path_, beside);
    if (is_settings_file(files.current) || is_settings_file(files.former)) return true;
  }
  return false;
}

std::shared_ptr<QVSettings> QVImageDocument::newCameraDefaultSettings() const {
  std::string make = getCameraMakeString(), model = getCameraModelForSettingsString();
  if (make.empty() || model.empty()) return nullptr;
  std::optional<int64_t> iso;
  // A speed that is infinite or not a number has no integer value, so it is left out before the
  // cast. The cast drops the fraction: 125.9 becomes 125.
  if (auto speed = isoSpeed(); speed && std::isfinite(*speed)) iso = static_cast<int64_t>(*speed);
  return QVSettings::initWithCameraDefault(make, model, iso);
}

std::shared_ptr<QVSettings> QVImageDocument::makeCurrentSettings() const {
  switch (settingsType_) {
    case kSettingsCameraDefault: {
      // A camera without saved defaults still gets settings it can edit and save.
      auto defaults = newCameraDefaultSettings();
      return defaults ? defaults : std::make_shared<QVSettings>();
    }
    case kSettingsImage:
      return newImageSettings();
    case kSettingsImageAlternate:
      return path_.empty() ? nullptr : load_pair(settings_files_for(path_, 0));
    case kSettingsCustom:
      return customSettings_;
    default:
      // Settings carried over from a previous image end up here too. Nothing can rebuild them, so
      // their object has to be handed to setCurrentImageSettings.
      return nullptr;
  }
}

std::shared_ptr<QVSettings> QVImageDocument::currentSettings() const {
  // A null result is not remembered as an answer, so the next call tries to make the settings
  // again.
  if (!currentSettings_) currentSettings_ = makeCurrentSettings();
  return currentSettings_;
}

void QVImageDocument::takeMarksFrom(const QVSettings& settings) {
  labelValue_ = settings.imageLabelValue();
  hasCheckMark_ = settings.imageHasCheckMark();
  starRating_ = settings.imageStarRating();
}

void QVImageDocument::setCurrentImageSettings(std::shared_ptr<QVSettings> settings,
                                              QVSettingsType type) {
  // The same object with the same kind is no change: no undo step, no edit mark, no call to the
  // observer. A null object still gets past this test while settings are cached, which is how a
  // reload of the same kind is forced.
  if (settings == currentSettings_ && type == settingsType_) return;
  // This has to come before any member changes, because it records the kind and settings that undo
  // will bring back.
  registerSettingsUndo();
  if (type == kSettingsCustom) {
    if (settings && settings != customSettings_) customSettings_ = settings;
    // Choosing custom without an object reuses the earlier custom settings, or else adopts the
    // ones in use. settingsType_ still holds the old kind here, so currentSettings() builds what
    // was in use before the switch.
    if (!customSettings_) customSettings_ = currentSettings();
    settings = customSettings_;
  }
  const bool objectChanged = settings != currentSettings_;
  if (objectChanged) {
    if (settings && (settings->subsetType() != -1 || settings->subsetType2() != -1)) {
      // A partial object changes only its groups, on a copy of what is current.
      auto whole =
          currentSettings_ ? currentSettings_->copyWithZone() : std::make_shared<QVSettings>();
      settings->applySettingsTo(*whole);
      settings = whole;
    }
    currentSettings_ = settings;
  }
  settingsType_ = type;
  updateChangeCount(ChangeKind::Done);
  // The observer is held weakly and may be gone by now, in which case nobody is told.
  if (auto observer = settingsObserver_.lock())
    observer->updateSettingsForImageDocument(*this, objectChanged);
}

void QVImageDocument::pasteSettings(const std::shared_ptr<QVSettings>& settings,
                                    QVSettingsType lastSettingsType) {
  // With nothing to paste, only the kind is chosen, and the settings follow from it as in any
  // other switch by kind.
  if (!settings) {
    setCurrentImageSettings(nullptr, lastSettingsType);
    return;
  }
  // The pasted object writes into a copy, so documents pasted from one object never share it
  // and the settings replaced stay as they were for undo.
  const auto current = currentSettings();
  auto pasted = current ? current->copyWithZone() : std::make_shared<QVSettings>();
  settings->applySettingsTo(*pasted);
  setCurrentImageSettings(pasted, kSettingsCustom);
}

// Undo brings back what is current now: custom settings and those carried over from the
// previous image by a copy (nothing can make them again), the other kinds by choosing the kind
// again. The undo manager belongs to the document, so the action cannot outlive it.
void QVImageDocument::registerSettingsUndo() {
  std::shared_ptr<QVSettings> previous;
  if (settingsType_ == kSettingsCustom || settingsType_ == kSettingsPreviousImage) {
    // A copy is kept, so later edits to the live object do not alter what undo restores. For the
    // other kinds previous stays null, and the undo action lets the kind build its settings
    // afresh.
    if (const auto current = currentSettings()) previous = current->copyWithZone();
  }
  settingsUndoManager_.registerUndo(
      kSettingsChangeActionName,
      [this, previous, type = settingsType_] { setCurrentImageSettings(previous, type); });
}

void QVImageDocument::cameraDefaultsModified() {
  // Only the cache is dropped, so the next currentSettings() call picks up the new defaults
  // without an undo step or an edit mark.
  if (settingsType_ == kSettingsCameraDefault) currentSettings_.reset();
}

void QVImageDocument::imageSettingsLocationChanged() {
  if (settingsType_ == kSettingsImageAlternate) {
    setCurrentImageSettings(nullptr, hasImageSettingsAlternate() ? kSettingsImageAlternate
                                     : !hasImageSettings()       ? kSettingsCameraDefault
                                                                 : kSettingsImage);
  } else if (settingsType_ == kSettingsImage) {
    // The image's own settings come first, then files beside it, then the camera default. If the
    // preference moves from 0 to 3 and the catalog has no entry, a file still beside the image
    // makes the kind alternate. The null object also empties the cache when the kind stays the
    // same, so the settings are read from the new place.
    setCurrentImageSettings(nullptr, hasImageSettings()            ? kSettingsImage
                                     : hasImageSettingsAlternate() ? kSettingsImageAlternate
                                                                   : kSettingsCameraDefault);
  }
}

bool QVImageDocument::saveImageSettings() {
  if (!isDocumentEdited() && hasImageSettings()) return true;
  auto settings = currentSettings();
  bool saved = false;
  int64_t location = image_settings_location();
  if (settings && !path_.empty()) {
    // The document holds the marks while it is open, so they are copied into the settings just
    // before writing. takeMarksFrom goes the other way.
    settings->setImageLabelValue(labelValue_);
    settings->setImageHasCheckMark(hasCheckMark_);
    settings->setImageStarRating(starRating_);
    if (is_catalog_location(location)) {
      saved = imageSettingsCatalog().saveImageSettingsForImageAt(path_, *settings);
    } else {
      SettingsFiles files = settings_files_for(path_, location);
      std::error_code ec;
      // Location 1 keeps its files in a folder that may not exist yet. An error here is not
      // examined, as the result of the save itself decides.
      if (location == 1 && !fs::exists(files.current.parent_path(), ec))
        fs::create_directory(files.current.parent_path(), ec);
      saved = settings->saveSettingsToFileAtPath(files.current, true);
    }
  }
  if (saved) {
    setCurrentImageSettings(settings, kSettingsImage);
    // The switch above may mark the document edited, so the count is cleared after it.
    updateChangeCount(ChangeKind::Cleared);
    return true;
  }
  SettingsServices::shared()->showAlert(
      {"Image Settings Save Failed",
       "Unable to save the image settings for file \"" + path_.filename().string() +
           "\" to disk. The disk may be full, the folder may be locked or you do not have "
           "permission to save to this location.",
       "OK"});
  return false;
}

bool QVImageDocument::revertToSavedImageSettings() {
  if (hasImageSettings()) {
    setCurrentImageSettings(nullptr, kSettingsImage);
    // The settings are loaded at once because the marks come from the file. If it does not load,
    // the marks stay as they are.
    if (auto reloaded = currentSettings()) takeMarksFrom(*reloaded);
  } else {
    setCurrentImageSettings(nullptr, kSettingsCameraDefault);
    labelValue_ = 0;
    hasCheckMark_ = false;
    starRating_ = -99;
  }
  updateChangeCount(ChangeKind::Cleared);
  return true;
}

bool QVImageDocument::deleteImageSettings() {
  int64_t location = image_settings_location();
  if (path_.empty()) return false;
  bool deleted;
  if (is_catalog_location(location)) {
    deleted = imageSettingsCatalog().deleteImageSettingsForImageAt(path_);
  } else {
    SettingsFiles files = settings_files_for(path_, location);
    bool former = delete_settings_file(files.former);
    std::error_code ec;
    // delete_settings_file refuses a folder, so when one stands at the current path the outcome
    // for the former file becomes the answer.
    deleted = fs::is_directory(files.current, ec) ? former : delete_settings_file(files.current);
  }
  if (deleted) updateChangeCount(ChangeKind::Done);
  return deleted;
}

bool QVImageDocument::deleteImageSettingsAlternate() {
  if (path_.empty()) return false;
  // Location 0 is passed directly, so the preference has no say in which files are removed here.
  const SettingsFiles beside = settings_files_for(path_, 0);
  delete_settings_file(beside.former);
  if (!delete_settings_file(beside.current)) return false;
  updateChangeCount(ChangeKind::Done);
  return true;
}
