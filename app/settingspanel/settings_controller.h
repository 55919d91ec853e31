#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/prompt_port.h"
#include "app/base/undo_manager.h"
#include "app/document/image_document.h"
#include "app/settingspanel/panel_controls.h"
#include "app/settingspanel/preview_processor.h"
#include "engine/processor_services.h"

class PanelProfiles;
class QVSettings;
namespace foundation {
class UserDefaults;
}

// Who runs a control action: the control itself (the slider of a pair, a popup, a check box),
// the pair's text field, or undo, redo or other code handing over a value.
struct ControlSender {
  enum class Kind { Control, Field, Number };
  Kind kind = Kind::Control;
  double number = 0;
  static ControlSender control() { return {Kind::Control, 0}; }
  static ControlSender field() { return {Kind::Field, 0}; }
  static ControlSender value(double number) { return {Kind::Number, number}; }
};

// How an action records its undo step (see recordUndo).
enum class UndoForm { Pattern, AlwaysRegister, FillWithoutRegistering };

// How the panel's dropper, crop and straighten buttons switch the image windows' cursor tool.
class CursorToolSwitch {
 public:
  virtual ~CursorToolSwitch() = default;
  virtual void selectCursorToolInImageWindows(int32_t toolTag) = 0;
  virtual void selectLastCursorToolInImageWindows() = 0;
};

// The preference that shows the panel's advanced controls, and those controls.
inline constexpr const char* kEnableAdvancedOptionsKey = "EnableAdvancedOptions";
inline constexpr const char* kDisableProcessingBox = "disableProcessingCheckbox";
inline constexpr const char* kRawCameraAdvancedText = "rawCameraAdvancedText";
inline constexpr const char* kRawCameraAdvancedButton = "rawCameraAdvancedButton";

// One entry of the settings popup: the fixed entries, then saved presets (with their file).
struct SettingsPopupEntry {
  std::string title;
  bool separator = false;
  bool enabled = true;
  std::optional<std::filesystem::path> file;
};

// The develop settings panel without its widgets: which settings are edited (the current
// image's, or the panel's own while no image is current), the processor that renders the
// preview, the pending undo record and the refresh of the controls. Panes add their actions
// (by control name) and their refresh steps. Main thread, except setWBValues.
class QVSettingsController : public ProcessorSettingsPanel,
                             public DocumentSettingsObserver,
                             public std::enable_shared_from_this<QVSettingsController> {
 public:
  using BatchHandOver =
      std::function<void(const std::vector<std::shared_ptr<BatchImageDocument>>& documents)>;
  // What the panel hands to the rest of the application; either may be left empty.
  struct HandOvers {
    // Takes the current image as a batch job.
    BatchHandOver toBatch;
    // The open images, which a new camera default reaches too.
    std::function<std::vector<std::shared_ptr<QVImageDocument>>()> openDocuments;
  };

  static std::shared_ptr<QVSettingsController> create(foundation::UserDefaults& defaults,
                                                      PromptPort& prompt, HandOvers handOvers = {});
  ~QVSettingsController() override;
  QVSettingsController(const QVSettingsController&) = delete;
  QVSettingsController& operator=(const QVSettingsController&) = delete;

  PanelControls& controls() { return controls_; }
  // The colour profiles the panes list and load.
  void setPanelProfiles(std::shared_ptr<PanelProfiles> profiles) { profiles_ = std::move(profiles); }
  PanelProfiles& panelProfiles() { return *profiles_; }
  foundation::UserDefaults& userDefaults() { return defaults_; }
  PromptPort& prompt() { return prompt_; }
  // The image windows' cursor tools; without them the tool buttons only keep their state.
  void setCursorTools(CursorToolSwitch* tools) { cursorTools_ = tools; }
  void selectCursorToolInImageWindows(int32_t toolTag);
  void selectLastCursorToolInImageWindows();
  // The preference "EnableAdvancedOptions" as last read.
  bool advancedSettingsEnabled() const { return advancedSettingsEnabled_; }

  // ----- the edited settings
  // The current image's settings, else the panel's own (made on first use by their kind).
  std::shared_ptr<QVSettings> currentSettings();
  std::shared_ptr<QVSettings> customSettings() const;
  QVSettingsType currentSettingsType() const;
  // With a current image the document takes the change (and records its undo step);
  // otherwise the panel's own settings do, with a "Settings Change" step of the panel's own.
  void setCurrentSettings(std::shared_ptr<QVSettings> settings, QVSettingsType type);
  // Makes the edited settings the custom ones (kind 4) before a control writes into them.
  void switchToCustom();
  // The panel's own settings, those it edits with no image, are custom ones no preset holds;
  // an image's edits are the image's to save.
  bool hasUnsavedOwnSettings() const { return ownSettingsType_ == kSettingsCustom; }
  // The panel's own settings (made on first use by their kind), whichever image is current.
  std::shared_ptr<QVSettings> ownSettings();
  const std::shared_ptr<QVImageDocument>& currentImageDocument() const { return document_; }
  const std::shared_ptr<QVSettings>& previousImageSettings() const { return previousSettings_; }

  // ----- the current image and the preview
  // The image window's report of the image now current (null when its window closed).
  void imageLoaded(std::shared_ptr<QVImageDocument> document);
  void updateSettingsForImageDocument(QVImageDocument& document, bool objectChanged) override;
  // The engine's interactive processor registers here when it starts.
  void setImageProcessor(std::weak_ptr<QVImageProcessor> processor) override;
  void setPreviewProcessor(std::shared_ptr<PreviewProcessor> processor);
  bool previewEnabled() const { return previewEnabled_; }
  void doEnablePreviewChange(bool on);
  // Sends the group's change method with the edited settings, when the preview is on.
  void tellProcessor(SettingsGroup group);
  // White-balance multipliers from the processor (its preview thread, fromDropper false) or
  // from the user (main thread). Reports of a parked processor are dropped: it renders camera
  // defaults, not the edited settings. The rest goes to the white-balance pane's setter.
  void setWBValues(float red, float green, float blue, bool fromDropper) override;
  using WhiteBalanceSetter = std::function<void(float red, float green, float blue, bool)>;
  void setWhiteBalanceSetter(WhiteBalanceSetter setter) { wbSetter_ = std::move(setter); }

  // ----- undo
  // The current image's undo manager, else the panel's own.
  UndoManager& undoManager();
  // Pattern: filled only when nothing is pending, registered at once unless a slider is being
  // dragged or a typed value is not yet committed. AlwaysRegister: replaces what is pending and
  // registers at once, except while a typed value is uncommitted, when it acts as Pattern.
  // FillWithoutRegistering: filled only when nothing is pending; the next registration posts it.
  void recordUndo(UndoForm form, std::string actionName, std::function<void()> replay);
  // The replay that sends `control`'s action the value `value`.
  std::function<void()> replayAction(std::string control, double value);
  void postUndoAction();
  bool undoPending() const { return static_cast<bool>(pendingReplay_); }
  // A drag starts by committing what was typed, so the two stay separate steps.
  void sliderMousePressed();
  void sliderMouseReleased();
  bool draggingSlider() const { return draggingSlider_; }
  // An action run with a field as sender is a value being typed: the preview follows each
  // keystroke, and the value before the typing stays pending until the field commits (Enter, or
  // the field losing the focus), so one typed value is one undo step, which takes back the
  // switch to custom settings the typing made too. Typing that ends where it began (the field's
  // own undo took it back) leaves no step and no switch.
  bool typedValueUncommitted() const { return typing_; }
  void commitTypedValue();
  // Undo and redo as the Edit menu and its keys run them: a typed value is committed first, and
  // the keyboard focus stays where it is. False when there was nothing to undo (or redo).
  bool undo();
  bool redo();

  // ----- actions, by the name of their control (a pair by its field's name)
  using ControlAction = std::function<void(const ControlSender&)>;
  void setControlAction(std::string control, ControlAction action);
  bool hasControlAction(std::string_view control) const { return actions_.contains(control); }
  // False when no pane serves the control.
  bool sendAction(std::string_view control, const ControlSender& sender);

  // ----- refresh
  // Steps run on every refresh with the current image (null without one).
  using ImageRefresh = std::function<void(const QVImageDocument* document)>;
  void addImageRefresh(ImageRefresh refresh) { imageRefreshes_.push_back(std::move(refresh)); }
  // Steps run when another settings object is shown; they set controls only.
  using SettingsRefresh = std::function<void(const QVSettings& settings)>;
  void addSettingsRefresh(SettingsRefresh refresh);
  void updateSettingsWindow();
  // Forces the next refresh to set every control (the shown object's contents changed).
  void clearLastSettingsUpdated() { lastSettingsUpdated_.reset(); }

  // ----- handing the current image to the batch window
  const HandOvers& handOvers() const { return handOvers_; }
  // The current image, when there is one, becomes a batch job.
  void sendCurrentImageToBatch();

  // ----- the settings popup
  static constexpr int kCameraDefaultIndex = 0;
  static constexpr int kImageSettingsIndex = 2;
  static constexpr int kImageSettingsAlternateIndex = 3;
  static constexpr int kPreviousImageIndex = 4;
  static constexpr int kCustomIndex = 5;
  static constexpr int kFirstPresetIndex = 6;
  const std::vector<SettingsPopupEntry>& settingsPopupEntries() const { return popupEntries_; }
  int settingsPopupIndex() const { return settingsPopupIndex_; }
  // The popup's action: applies the kind (and object) of entry `index`.
  void doSettingsChange(int index);
  // Saved presets to list after the fixed entries.
  using PresetLister = std::function<std::vector<SettingsPopupEntry>()>;
  void setPresetLister(PresetLister lister) { presetLister_ = std::move(lister); }
  void updateSettingsList();

  // ----- the profile popups' entries chosen last; -1 makes the next choice count as a change
  int32_t currentInputProfileIndex() const { return currentInputProfileIndex_; }
  void setCurrentInputProfileIndex(int32_t index) { currentInputProfileIndex_ = index; }
  int32_t currentWorkingProfileIndex() const { return currentWorkingProfileIndex_; }
  void setCurrentWorkingProfileIndex(int32_t index) { currentWorkingProfileIndex_ = index; }

  // ----- the panes and the monochrome sharpening preview
  // The pane now shown, by its identifier ("Exp", "Detail", ...): the panes' steps run, then
  // entering or leaving the Detail pane re-renders a preview the monochrome switch changes.
  void paneSelected(std::string_view identifier);
  using PaneStep = std::function<void(std::string_view identifier)>;
  void addPaneStep(PaneStep step) { paneSteps_.push_back(std::move(step)); }
  bool onDetailTab() const { return onDetailTab_.load(); }
  // The monochrome sharpening preview box; a change re-renders the preview of the current
  // image. Not a develop setting: not stored, undone or saved.
  void setSharpeningMonoPreview(bool on);
  // The processor's question, from its preview thread: the box is on and the Detail pane shown.
  bool sharpeningMonoPreviewEnabled() const override;
  static constexpr const char* kDetailPane = "Detail";

  // Runs `handler` on the main thread for each notification `name` (any sender) while the
  // controller lives.
  void followNotification(std::string_view name, std::function<void()> handler);

  // Names of the notifications the panel follows (any sender).
  static constexpr const char* kSettingsListModified = "SettingsListModified";

 private:
  QVSettingsController(foundation::UserDefaults& defaults, PromptPort& prompt, HandOvers handOvers);
  void selectSettingsPopupByKind(QVSettingsType type);
  std::string cameraDefaultTitle() const;
  void sendCameraDefaultsToParkedProcessor();
  void observeNotifications();
  void generalPreferencesChanged();
  void showAdvancedOptions();
  void colorManagementOptionsChanged();
  // The preview again with the current settings, for a change of what the monochrome sharpening
  // preview shows.
  void rerenderForMonoPreview();

  foundation::UserDefaults& defaults_;
  PromptPort& prompt_;
  PanelControls controls_;
  std::shared_ptr<PanelProfiles> profiles_;
  CursorToolSwitch* cursorTools_ = nullptr;
  bool advancedSettingsEnabled_ = false;
  std::shared_ptr<QVImageDocument> document_;
  std::shared_ptr<PreviewProcessor> processor_;
  std::shared_ptr<PreviewProcessor> savedProcessor_;
  bool previewEnabled_ = true;
  WhiteBalanceSetter wbSetter_;
  const HandOvers handOvers_;

  std::shared_ptr<QVSettings> ownSettings_;
  std::shared_ptr<QVSettings> ownCustomSettings_;
  QVSettingsType ownSettingsType_ = kSettingsCameraDefault;
  std::shared_ptr<QVSettings> previousSettings_;
  std::shared_ptr<QVSettings> lastSettingsUpdated_;
  UndoManager ownUndoManager_;

  std::function<void()> pendingReplay_;  // empty: nothing pending
  std::string pendingActionName_;
  bool draggingSlider_ = false;
  bool typing_ = false;
  // The settings before the typing, when its step is the typing's own.
  std::shared_ptr<QVSettings> typedFrom_;
  QVSettingsType typedFromType_ = kSettingsCameraDefault;

  std::map<std::string, ControlAction, std::less<>> actions_;
  std::vector<ImageRefresh> imageRefreshes_;
  std::vector<SettingsRefresh> settingsRefreshes_;

  std::vector<SettingsPopupEntry> popupEntries_;
  int settingsPopupIndex_ = kCameraDefaultIndex;
  int32_t currentInputProfileIndex_ = 0;
  int32_t currentWorkingProfileIndex_ = 0;
  int currentSettingsIndex_ = 0;
  PresetLister presetLister_;
  std::vector<uint64_t> observers_;
  std::vector<PaneStep> paneSteps_;
  // Read by the preview thread without a lock.
  std::atomic<bool> onDetailTab_{false};
  std::atomic<bool> sharpeningMonoPreview_{false};
};
