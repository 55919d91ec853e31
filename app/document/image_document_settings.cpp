/*
 * Chooses, caches and saves a document's develop settings. A kind and an object are kept side by
 * side: currentSettings() builds the object for the kind when none is cached, and
 * setCurrentImageSettings() switches both, registering undo, counting a change and telling the
 * observer. Pasting, reverting, a changed settings location and undo all go through it, with null
 * asking for the object to be built again. Because it counts a change itself, saving and reverting
 * clear the count after calling it.
 */
#include <cmath>

#include "app/document/document_settings_files.h"
#include "app/document/image_document.h"
#include "settings/qv_settings.h"
#include "settings/settings_services.h"

std::shared_ptr<QVSettings> QVImageDocument::newImageSettings() const {
  return DocumentSettingsFiles(path_).read();
}

bool QVImageDocument::hasImageSettings() const { return DocumentSettingsFiles(path_).exist(); }

bool QVImageDocument::hasImageSettingsAlternate() const {
  return DocumentSettingsFiles(path_).alternateExists();
}

std::shared_ptr<QVSettings> QVImageDocument::newCameraDefaultSettings() const {
  // Standard images seldom name a maker; their model name alone finds their defaults.
  std::string make = getCameraMakeString(), model = getCameraModelForSettingsString();
  if (model.empty()) return nullptr;
  std::optional<int64_t> iso;
  // The fraction is cut off, so 99.5 looks up ISO 99. Infinity and NaN leave the ISO unset, as
  // converting them to an integer is undefined.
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
      return DocumentSettingsFiles(path_).readAlternate();
    case kSettingsCustom:
      return customSettings_;
    // Settings carried over from the previous image cannot be rebuilt from the kind, so once their
    // object is dropped there is none.
    default:
      return nullptr;
  }
}

std::shared_ptr<QVSettings> QVImageDocument::currentSettings() const {
  // A null result is not remembered: the next call tries to build the settings again.
  if (!currentSettings_) currentSettings_ = makeCurrentSettings();
  return currentSettings_;
}

void QVImageDocument::takeMarksFrom(const QVSettings& settings) {
  labelValue_ = settings.imageLabelValue();
  hasCheckMark_ = settings.imageHasCheckMark();
  starRating_ = settings.imageStarRating();
}

// Null with a kind other than custom empties the cache, and the next currentSettings() builds the
// object for that kind. Null with custom picks the custom object kept earlier or, when there is
// none, the settings current now.
void QVImageDocument::setCurrentImageSettings(std::shared_ptr<QVSettings> settings,
                                              QVSettingsType type) {
  // Choosing what is already current leaves no undo step. Null for the same kind still passes
  // while an object is cached, which is how a reload is forced.
  if (settings == currentSettings_ && type == settingsType_) return;
  // Has to run before the members change, since it reads the old kind and object.
  registerSettingsUndo();
  if (type == kSettingsCustom) {
    if (settings && settings != customSettings_) customSettings_ = settings;
    // settingsType_ still holds the old kind here, so this fetches the settings being left. With
    // the new kind already set, an empty cache would be filled from customSettings_, which is
    // null.
    if (!customSettings_) customSettings_ = currentSettings();
    settings = customSettings_;
  }
  const bool objectChanged = settings != currentSettings_;
  if (objectChanged) {
    // Both subset types at -1 mark a whole object, which is taken as it is, without a copy.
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
  // Called last, so an observer asking the document for its settings sees the new kind and object.
  if (auto observer = settingsObserver_.lock())
    observer->updateSettingsForImageDocument(*this, objectChanged);
}

void QVImageDocument::pasteSettings(const std::shared_ptr<QVSettings>& settings,
                                    QVSettingsType lastSettingsType) {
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
    if (const auto current = currentSettings()) previous = current->copyWithZone();
  }
  // For the other kinds previous stays null, so the action chooses the kind again. It runs through
  // setCurrentImageSettings(), which in turn registers the state it replaces.
  settingsUndoManager_.registerUndo(
      kSettingsChangeActionName,
      [this, previous, type = settingsType_] { setCurrentImageSettings(previous, type); });
}

void QVImageDocument::cameraDefaultsModified() {
  // Only the cached object goes, with no undo step and no counted change. The other kinds are not
  // built from the camera defaults.
  if (settingsType_ == kSettingsCameraDefault) currentSettings_.reset();
}

void QVImageDocument::imageSettingsLocationChanged() {
  // The present kind is tried first, then the other saved location, then the camera defaults. Null
  // is passed even when the kind stays, so the settings are read again from the new location.
  // Custom and previous-image settings do not depend on the location and are left alone.
  if (settingsType_ == kSettingsImageAlternate) {
    setCurrentImageSettings(nullptr, hasImageSettingsAlternate() ? kSettingsImageAlternate
                                     : !hasImageSettings()       ? kSettingsCameraDefault
                                                                 : kSettingsImage);
  } else if (settingsType_ == kSettingsImage) {
    setCurrentImageSettings(nullptr, hasImageSettings()            ? kSettingsImage
                                     : hasImageSettingsAlternate() ? kSettingsImageAlternate
                                                                   : kSettingsCameraDefault);
  }
}

bool QVImageDocument::saveImageSettings() {
  // An unedited image that has no saved settings yet is still written.
  if (!isDocumentEdited() && hasImageSettings()) return true;
  auto settings = currentSettings();
  bool saved = false;
  if (settings && !path_.empty()) {
    // The document keeps the marks apart from the settings object, so they are copied in just
    // before writing; otherwise the file would hold old marks.
    settings->setImageLabelValue(labelValue_);
    settings->setImageHasCheckMark(hasCheckMark_);
    settings->setImageStarRating(starRating_);
    saved = DocumentSettingsFiles(path_).write(*settings);
  }
  if (saved) {
    // What was written becomes the image's own settings, so custom settings change kind here,
    // which leaves an undo step.
    setCurrentImageSettings(settings, kSettingsImage);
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
    // The cache was emptied above, so this reads the saved file again and the marks come from it,
    // not from the edited object.
    if (auto reloaded = currentSettings()) takeMarksFrom(*reloaded);
  } else {
    setCurrentImageSettings(nullptr, kSettingsCameraDefault);
    // Without a saved file the marks return to the values a new document starts with, -99 for the
    // star rating included.
    labelValue_ = 0;
    hasCheckMark_ = false;
    starRating_ = -99;
  }
  updateChangeCount(ChangeKind::Cleared);
  return true;
}

bool QVImageDocument::deleteImageSettings() {
  if (!DocumentSettingsFiles(path_).remove()) return false;
  // The current settings stay in memory and now count as unsaved, so a later saveImageSettings()
  // writes them again.
  updateChangeCount(ChangeKind::Done);
  return true;
}

bool QVImageDocument::deleteImageSettingsAlternate() {
  // A failed removal returns before the change is counted, so the edited state stays as it was.
  if (!DocumentSettingsFiles(path_).removeAlternate()) return false;
  updateChangeCount(ChangeKind::Done);
  return true;
}
