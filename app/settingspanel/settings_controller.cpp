/*
 * Holds the state behind the develop panel and routes each change through it. A control's action
 * arrives by sendAction, writes into the edited settings and records its undo step, which may stay
 * pending until a drag or typing ends. The settings come from the current image or, without one,
 * from the panel's own set, and the undo manager is picked the same way. A live processor sits in
 * processor_, a parked one in savedProcessor_. Pending steps must be committed before the image
 * changes, because they are posted to whichever undo manager is current at that moment.
 */
#include "app/settingspanel/settings_controller.h"

#include <utility>

#include "app/preferences/preferences_keys.h"
#include "engine/processor.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "settings/preference_names.h"
#include "settings/qv_settings.h"

namespace {

// -1 in both subset types marks whole settings; any other value in either makes them a partial
// preset, which setCurrentSettings merges instead of adopting.
bool is_partial(const QVSettings& settings) {
  return settings.subsetType() != -1 || settings.subsetType2() != -1;
}

}  // namespace

std::shared_ptr<QVSettingsController> QVSettingsController::create(
    foundation::UserDefaults& defaults, PromptPort& prompt, HandOvers handOvers) {
  std::shared_ptr<QVSettingsController> controller(
      new QVSettingsController(defaults, prompt, std::move(handOvers)));
  // Has to wait until the shared_ptr exists: inside the constructor weak_from_this() is still
  // empty, so the handlers registered there would never run.
  controller->observeNotifications();
  controller->showAdvancedOptions();
  controller->updateSettingsList();
  return controller;
}

QVSettingsController::~QVSettingsController() {
  for (const uint64_t observer : observers_)
    foundation::NotificationCenter::default_center().remove_observer(observer);
}

// Notifications arrive on the posting thread; the panel handles them on the main thread.
void QVSettingsController::followNotification(std::string_view name,
                                              std::function<void()> handler) {
  observers_.push_back(foundation::NotificationCenter::default_center().add_observer(
      std::string(name), nullptr,
      [weak = weak_from_this(), handler = std::move(handler)](const foundation::Notification&) {
        // The lock is tried when the step runs, not when it is posted. The handlers hold a bare
        // `this`, and the panel may be gone by the time the main queue reaches them.
        const auto run = [weak, handler] {
          if (weak.lock()) handler();
        };
        if (dispatch::MainQueue::shared().is_main_thread())
          run();
        else
          dispatch::MainQueue::shared().async(run);
      }));
}

void QVSettingsController::observeNotifications() {
  followNotification(kSettingsListModified, [this] { updateSettingsList(); });
  followNotification(kGeneralOptionsChangedNotification, [this] { generalPreferencesChanged(); });
  followNotification(kGlobalCMOptionsChangedNotification,
                     [this] { colorManagementOptionsChanged(); });
}

void QVSettingsController::generalPreferencesChanged() {
  showAdvancedOptions();
  ownUndoManager_.setLevelsOfUndo(defaults_.integer_for_key(kSavedUndoLevelsKey));
}

void QVSettingsController::showAdvancedOptions() {
  advancedSettingsEnabled_ = defaults_.bool_for_key(kEnableAdvancedOptionsKey);
  for (const char* control :
       {kDisableProcessingBox, kRawCameraAdvancedText, kRawCameraAdvancedButton})
    controls_.setVisible(control, advancedSettingsEnabled_);
}

void QVSettingsController::selectCursorToolInImageWindows(int32_t toolTag) {
  if (cursorTools_) cursorTools_->selectCursorToolInImageWindows(toolTag);
}

void QVSettingsController::selectLastCursorToolInImageWindows() {
  if (cursorTools_) cursorTools_->selectLastCursorToolInImageWindows();
}

void QVSettingsController::colorManagementOptionsChanged() {
  if (processor_) processor_->colorManagementGlobalOptionsChanged();
}

QVSettingsController::QVSettingsController(foundation::UserDefaults& defaults, PromptPort& prompt,
                                           HandOvers handOvers)
    : defaults_(defaults), prompt_(prompt), handOvers_(std::move(handOvers)) {
  ownUndoManager_.setLevelsOfUndo(defaults_.integer_for_key(kSavedUndoLevelsKey));
}

// ----- the edited settings

std::shared_ptr<QVSettings> QVSettingsController::currentSettings() {
  return document_ ? document_->currentSettings() : ownSettings();
}

std::shared_ptr<QVSettings> QVSettingsController::ownSettings() {
  // Filled lazily, so setting null with a kind means "make it again from the kind". The previous
  // image's settings are copied so that edits leave previousSettings_ as it was. The result can be
  // null, for example for the previous-image kind when there is no previous image.
  if (!ownSettings_) {
    switch (ownSettingsType_) {
      case kSettingsCameraDefault:
        ownSettings_ = std::make_shared<QVSettings>();
        break;
      case kSettingsPreviousImage:
        if (previousSettings_) ownSettings_ = previousSettings_->copyWithZone();
        break;
      case kSettingsCustom:
        ownSettings_ = ownCustomSettings_;
        break;
      default:
        break;
    }
  }
  return ownSettings_;
}

std::shared_ptr<QVSettings> QVSettingsController::customSettings() const {
  return document_ ? document_->customSettings() : ownCustomSettings_;
}

QVSettingsType QVSettingsController::currentSettingsType() const {
  return document_ ? document_->currentSettingsType() : ownSettingsType_;
}

void QVSettingsController::setCurrentSettings(std::shared_ptr<QVSettings> settings,
                                              QVSettingsType type) {
  if (document_) {
    document_->setCurrentImageSettings(std::move(settings), type);
    return;
  }
  if (settings == ownSettings_ && type == ownSettingsType_) return;
  std::shared_ptr<QVSettings> undoSettings;
  // Only custom settings need a snapshot, since later edits would change the object itself. For
  // the other kinds undo hands over null, and ownSettings() supplies the object from the kind.
  if (ownSettingsType_ == kSettingsCustom) {
    if (const auto current = currentSettings()) undoSettings = current->copyWithZone();
  }
  // Undo runs through this same method, so it registers the opposite step in its turn. The weak
  // pointer keeps the undo stack from prolonging the panel's life.
  ownUndoManager_.registerUndo(kSettingsChangeActionName, [weak = weak_from_this(), undoSettings,
                                                           undoType = ownSettingsType_] {
    if (const auto self = weak.lock()) self->setCurrentSettings(undoSettings, undoType);
  });
  // A given object becomes the custom one, while null brings back the custom settings used last.
  // If there are none yet, a copy of the current settings starts them.
  if (type == kSettingsCustom) {
    if (settings && settings != ownCustomSettings_) ownCustomSettings_ = settings;
    if (!ownCustomSettings_)
      ownCustomSettings_ = ownSettings_ ? ownSettings_->copyWithZone() : nullptr;
    settings = ownCustomSettings_;
  }
  if (settings != ownSettings_) {
    if (settings && is_partial(*settings)) {
      // A partial preset changes only its groups, on a copy of what is current.
      auto whole = ownSettings_ ? ownSettings_->copyWithZone() : std::make_shared<QVSettings>();
      settings->applySettingsTo(*whole);
      settings = whole;
    }
    ownSettings_ = settings;
  }
  ownSettingsType_ = type;
  updateSettingsWindow();
}

// Passes the same object with a new kind, so without an image the object survives the switch and
// updateSettingsWindow does not reset the controls in the middle of an edit.
void QVSettingsController::switchToCustom() {
  if (currentSettingsType() != kSettingsCustom)
    setCurrentSettings(currentSettings(), kSettingsCustom);
}

// ----- the current image and the preview

void QVSettingsController::imageLoaded(std::shared_ptr<QVImageDocument> document) {
  if (document == document_) return;
  // A typed value is the leaving image's last step; any other step recorded for it and still
  // pending belongs to its history too, never to the next image's, and is dropped.
  commitTypedValue();
  pendingReplay_ = nullptr;
  previousSettings_.reset();
  // Copied before document_ is released, so later edits to the leaving image do not reach it.
  // Without a leaving image it stays empty and updateSettingsList disables its entry.
  if (document_) {
    if (const auto settings = document_->currentSettings())
      previousSettings_ = settings->copyWithZone();
    document_.reset();
  }
  if (document) {
    document_ = std::move(document);
    document_->setSettingsObserver(weak_from_this());
    updateSettingsList();
    // A live processor gets the edited settings of the new image; a parked one gets that image's
    // camera defaults, which is what it shows while the preview is off.
    if (processor_) {
      if (const auto settings = currentSettings())
        processor_->groupChanged(SettingsGroup::All, *settings);
    } else {
      sendCameraDefaultsToParkedProcessor();
    }
  } else {
    updateSettingsList();
  }
}

void QVSettingsController::updateSettingsForImageDocument(QVImageDocument& document,
                                                          bool objectChanged) {
  // Reports from images that are no longer current are ignored, so they cannot disturb the
  // controls or the preview.
  if (document_.get() != &document) return;
  if (objectChanged) clearLastSettingsUpdated();
  updateSettingsWindow();
  if (objectChanged) tellProcessor(SettingsGroup::All);
}

void QVSettingsController::setImageProcessor(std::weak_ptr<QVImageProcessor> processor) {
  setPreviewProcessor(processor.expired()
                          ? nullptr
                          : std::make_shared<EnginePreviewProcessor>(std::move(processor)));
}

void QVSettingsController::setPreviewProcessor(std::shared_ptr<PreviewProcessor> processor) {
  if (!processor) {
    processor_.reset();
    savedProcessor_.reset();
    return;
  }
  (previewEnabled_ ? processor_ : savedProcessor_) = std::move(processor);
  tellProcessor(SettingsGroup::All);
}

// Turning the preview off renders the camera defaults once and then parks the processor, so
// tellProcessor finds none and edits stop reaching it. Turning it on moves the processor back and
// sends the edited settings, which may have changed meanwhile.
void QVSettingsController::doEnablePreviewChange(bool on) {
  previewEnabled_ = on;
  if (on) {
    if (savedProcessor_) {
      processor_ = std::move(savedProcessor_);
      savedProcessor_.reset();
      tellProcessor(SettingsGroup::All);
    }
    return;
  }
  if (!processor_ || !document_) return;
  if (const auto defaults = document_->newCameraDefaultSettings()) {
    processor_->groupChanged(SettingsGroup::All, *defaults);
    savedProcessor_ = std::move(processor_);
    processor_.reset();
  }
}

void QVSettingsController::sendCameraDefaultsToParkedProcessor() {
  if (!savedProcessor_ || !document_) return;
  if (const auto defaults = document_->newCameraDefaultSettings())
    savedProcessor_->groupChanged(SettingsGroup::All, *defaults);
}

void QVSettingsController::paneSelected(std::string_view identifier) {
  for (const PaneStep& step : paneSteps_) step(identifier);
  const bool detail = identifier == kDetailPane;
  // exchange() stores the new state and returns the old one, so only crossing the Detail pane's
  // border counts. With the box on, going from "Exp" to "Detail" compares false with true and
  // renders again; choosing "Detail" twice does not.
  if (onDetailTab_.exchange(detail) != detail && sharpeningMonoPreview_.load())
    rerenderForMonoPreview();
}

void QVSettingsController::sendCurrentImageToBatch() {
  if (document_ && handOvers_.toBatch) handOvers_.toBatch({document_});
}

void QVSettingsController::setSharpeningMonoPreview(bool on) {
  // Stored before the new rendering is requested, because the processor asks for this value from
  // its own thread while rendering.
  sharpeningMonoPreview_.store(on);
  rerenderForMonoPreview();
}

bool QVSettingsController::sharpeningMonoPreviewEnabled() const {
  return onDetailTab_.load() && sharpeningMonoPreview_.load();
}

void QVSettingsController::rerenderForMonoPreview() {
  if (document_) tellProcessor(SettingsGroup::All);
}

void QVSettingsController::tellProcessor(SettingsGroup group) {
  if (!processor_) return;
  if (const auto settings = currentSettings()) processor_->groupChanged(group, *settings);
}

void QVSettingsController::setWBValues(float red, float green, float blue, bool fromDropper) {
  if (fromDropper) {
    if (wbSetter_) wbSetter_(red, green, blue, true);
    return;
  }
  // The processor's report comes from its preview thread; the settings are the main thread's.
  dispatch::MainQueue::shared().async([weak = weak_from_this(), red, green, blue] {
    const auto self = weak.lock();
    // processor_ is checked on delivery rather than when the report was made, so a report still
    // queued when the processor is parked is dropped too.
    if (self && self->processor_ && self->wbSetter_) self->wbSetter_(red, green, blue, false);
  });
}

// ----- undo

UndoManager& QVSettingsController::undoManager() {
  return document_ ? document_->undoManager() : ownUndoManager_;
}

void QVSettingsController::recordUndo(UndoForm form, std::string actionName,
                                      std::function<void()> replay) {
  // While typing, the value before the first keystroke is the step's value.
  if (typing_ && form == UndoForm::AlwaysRegister) form = UndoForm::Pattern;
  // During a drag from 10 through 20 to 30, the first Pattern call stores the replay of 10 and the
  // later ones find it pending and leave it. Releasing the mouse posts it, so one undo goes back
  // to 10.
  if (form == UndoForm::AlwaysRegister || !pendingReplay_) {
    pendingReplay_ = std::move(replay);
    pendingActionName_ = std::move(actionName);
  }
  if (form == UndoForm::AlwaysRegister ||
      (form == UndoForm::Pattern && !draggingSlider_ && !typing_))
    postUndoAction();
}

std::function<void()> QVSettingsController::replayAction(std::string control, double value) {
  // The value is sent as a Number, not as a Field, so sendAction does not take a replay for the
  // start of typing.
  return [weak = weak_from_this(), control = std::move(control), value] {
    if (const auto self = weak.lock()) self->sendAction(control, ControlSender::value(value));
  };
}

void QVSettingsController::postUndoAction() {
  if (!pendingReplay_) return;
  undoManager().registerUndo(pendingActionName_, std::move(pendingReplay_));
  // A moved-from std::function has an unspecified state, and an empty one is what means "nothing
  // pending", so it is cleared explicitly.
  pendingReplay_ = nullptr;
}

void QVSettingsController::sliderMousePressed() {
  commitTypedValue();
  draggingSlider_ = true;
}

void QVSettingsController::sliderMouseReleased() {
  draggingSlider_ = false;
  postUndoAction();
}

void QVSettingsController::commitTypedValue() {
  if (!typing_) return;
  // Cleared first, so a call that comes back here during the steps below returns at once.
  typing_ = false;
  const auto before = std::exchange(typedFrom_, nullptr);
  const auto now = currentSettings();
  // Compared as copies: copying settles a few derived fields (the output profile's kind).
  const bool unchanged =
      before && now && before->settingsDictionary() == now->copyWithZone()->settingsDictionary();
  if (unchanged) pendingReplay_ = nullptr;
  // Posted while the undo group opened by sendAction is still open, so that the value and the
  // switch to custom settings are undone together. After unchanged typing nothing is pending and
  // this does nothing.
  postUndoAction();
  // The switch to custom settings the typing made is part of its step; typing that came to
  // nothing takes it back too, keeping the settings object as it is.
  if (!unchanged) {
    undoManager().endUndoGrouping();
    return;
  }
  undoManager().dropUndoGrouping();
  if (currentSettingsType() == typedFromType_) return;
  // Registration is off while the old kind is restored; otherwise taking back the switch would
  // itself become an undo step.
  undoManager().disableUndoRegistration();
  setCurrentSettings(currentSettings(), typedFromType_);
  undoManager().enableUndoRegistration();
}

bool QVSettingsController::undo() {
  commitTypedValue();
  // The hold lasts until the return, so it covers all the control updates that the replayed step
  // causes.
  const PanelControls::FocusHold hold(controls_);
  return undoManager().undo();
}

bool QVSettingsController::redo() {
  commitTypedValue();
  const PanelControls::FocusHold hold(controls_);
  return undoManager().redo();
}

// ----- actions

void QVSettingsController::setControlAction(std::string control, ControlAction action) {
  actions_[std::move(control)] = std::move(action);
}

bool QVSettingsController::sendAction(std::string_view control, const ControlSender& sender) {
  const auto found = actions_.find(control);
  if (found == actions_.end()) return false;
  // The action may replace the table (a pane registering late); run a copy.
  const ControlAction action = found->second;
  // The first keystroke opens the typing session. The kind is noted and the group opened before
  // the action runs, because the action may switch to custom settings. A snapshot is taken only
  // when nothing is pending, so that commitTypedValue never discards an earlier step.
  if (sender.kind == ControlSender::Kind::Field && !typing_) {
    typing_ = true;
    typedFromType_ = currentSettingsType();
    undoManager().beginUndoGrouping();
    const auto settings = currentSettings();
    typedFrom_ = settings && !pendingReplay_ ? settings->copyWithZone() : nullptr;
  }
  action(sender);
  return true;
}

// ----- refresh

void QVSettingsController::addSettingsRefresh(SettingsRefresh refresh) {
  settingsRefreshes_.push_back(std::move(refresh));
  // Makes the next refresh run in full, so the new step also sees settings that are already on
  // show.
  clearLastSettingsUpdated();
}

void QVSettingsController::updateSettingsWindow() {
  const auto settings = currentSettings();
  // These steps and the popup selection run on every call, even without settings. The settings
  // steps further down run only for a different object.
  for (const auto& refresh : imageRefreshes_) refresh(document_.get());
  selectSettingsPopupByKind(currentSettingsType());
  if (!settings) {
    prompt_.ask({PromptAlert::Style::Warning,
                 "Invalid Settings",
                 "The previously selected settings file is invalid or may have been moved or "
                 "deleted.",
                 {"OK"}});
    return;
  }
  // Compares objects, not contents, so a control writing into the shown settings does not set off
  // a full refresh. Holding the pointer also keeps a new object from appearing at the old address
  // and passing for the old one.
  if (settings == lastSettingsUpdated_) return;
  lastSettingsUpdated_ = settings;
  for (const auto& refresh : settingsRefreshes_) refresh(*settings);
}

// ----- the settings popup

std::string QVSettingsController::cameraDefaultTitle() const {
  const std::string model = document_ ? document_->getCameraModelString() : std::string();
  return "Camera Default (" + (model.empty() ? std::string("?") : model) + ")";
}

void QVSettingsController::updateSettingsList() {
  const auto fixed = [](std::string title, bool enabled) {
    return SettingsPopupEntry{std::move(title), false, enabled, std::nullopt};
  };
  // The order must match the index constants in the header: the separator takes 1, "Custom" is 5
  // and the presets start at 6.
  popupEntries_ = {fixed(cameraDefaultTitle(), true),
                   SettingsPopupEntry{"", true, false, std::nullopt},
                   fixed("Image Settings", document_ && document_->hasImageSettings()),
                   fixed("Image Settings Alternate",
                         document_ && document_->hasImageSettingsAlternate()),
                   fixed("Previous Image Settings", previousSettings_ != nullptr),
                   fixed("Custom", true)};
  if (presetLister_) {
    for (auto& entry : presetLister_()) popupEntries_.push_back(std::move(entry));
  }
  clearLastSettingsUpdated();
  updateSettingsWindow();
}

void QVSettingsController::selectSettingsPopupByKind(QVSettingsType type) {
  switch (type) {
    case kSettingsCameraDefault:
      settingsPopupIndex_ = kCameraDefaultIndex;
      break;
    case kSettingsImage:
      // Settings of this kind are now current, so the entry is enabled even if the image had none
      // when the list was built.
      popupEntries_[kImageSettingsIndex].enabled = true;
      settingsPopupIndex_ = kImageSettingsIndex;
      break;
    case kSettingsImageAlternate:
      popupEntries_[kImageSettingsAlternateIndex].enabled = true;
      settingsPopupIndex_ = kImageSettingsAlternateIndex;
      break;
    case kSettingsCustom:
      settingsPopupIndex_ = kCustomIndex;
      break;
    case kSettingsPreviousImage:
      settingsPopupIndex_ = kPreviousImageIndex;
      break;
  }
  // A refresh knows only the kind, so settings loaded from a preset are shown as "Custom" here.
  currentSettingsIndex_ = settingsPopupIndex_;
  controls_.notify(kSettingsPopupControl);
}

void QVSettingsController::doSettingsChange(int index) {
  if (index < 0 || index >= static_cast<int>(popupEntries_.size())) {
    index = kCameraDefaultIndex;
    // -1 matches no entry, so the camera default is applied even when it was already the current
    // choice.
    currentSettingsIndex_ = -1;
  }
  const SettingsPopupEntry& entry = popupEntries_[static_cast<size_t>(index)];
  if (entry.separator || !entry.enabled) return;
  // Choosing a fixed entry again does nothing, but a preset is read from its file each time, which
  // brings back its values after edits.
  if (index < kFirstPresetIndex && index == currentSettingsIndex_) return;
  switch (index) {
    case kCameraDefaultIndex:
      setCurrentSettings(nullptr, kSettingsCameraDefault);
      break;
    case kImageSettingsIndex:
      setCurrentSettings(nullptr, kSettingsImage);
      break;
    case kImageSettingsAlternateIndex:
      setCurrentSettings(nullptr, kSettingsImageAlternate);
      break;
    case kPreviousImageIndex:
      setCurrentSettings(previousSettings_ ? previousSettings_->copyWithZone() : nullptr,
                         kSettingsPreviousImage);
      break;
    case kCustomIndex:
      setCurrentSettings(nullptr, kSettingsCustom);
      break;
    default:
      setCurrentSettings(entry.file ? QVSettings::initWithFileAtPath(*entry.file) : nullptr,
                         kSettingsCustom);
      break;
  }
  // Set last because the refresh inside setCurrentSettings may have overwritten it: with the
  // panel's own settings, choosing preset 7 leaves 5 there, and this line makes it 7. Choosing
  // "Custom" next is then not mistaken for a repeat.
  currentSettingsIndex_ = index;
}
