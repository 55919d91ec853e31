/*
 * Runs the lens profile controls: a popup picks the camera's own data or a loaded profile, and
 * boxes pick which corrections apply. Actions update the controls, switch to custom settings,
 * store the choice and tell the processor, while the refreshes bring settings and image data back
 * to the controls. Nothing is kept here between calls; the state is in the settings, the controls
 * and the current image. A chosen profile file ends in the popup's own action, sent with a number,
 * so loading and choosing by hand share one path. The callbacks hold the controller by reference,
 * so it has to outlive them.
 */
#include "app/settingspanel/lens_profile_controls.h"

#include <array>
#include <memory>
#include <vector>

#include "app/document/image_document.h"
#include "app/metadata/document_metadata.h"
#include "app/settingspanel/settings_controller.h"
#include "platform/foundation/user_defaults.h"
#include "platform/foundation/whole_file.h"
#include "rawdecoder/record/image_info.h"
#include "settings/qv_settings.h"

namespace {

// Written when a file is chosen and read when the open panel needs a folder to start in.
constexpr const char* kLastLensProfileFolderKey = "lastLCPDir2";
constexpr const char* kLensProfilesFolder =
    "/Library/Application Support/Adobe/CameraRaw/LensProfiles/1.0/";
constexpr const char* kSourceImageMetadata = "Source Image Metadata";
constexpr const char* kNoLensData = "None";
// Lens profiles are XML documents of a few hundred kilobytes at most.
constexpr uint64_t kMaxLensProfileBytes = 16ull << 20;

// The action name serves twice: it registers the handler, and undo replays it with 0 or 1.
struct BoxRow {
  const char* box;
  const char* action;
  const char* undoName;
  void (QVSettings::*set)(bool);
};

// Handled by enabledAction and not by boxAction, because this box also governs the popup and the
// other boxes.
constexpr BoxRow kEnableRow{kEnableLensProfileBox, "doLensProfileEnabledChange",
                            "Lens Profile Enabled Change", &QVSettings::setLensProfileEnabled};
constexpr BoxRow kCameraSettingsRow{kLensCameraSettingsBox, "doLensProfileUseCameraSettingsChange",
                                    "Lens Profile Use Camera Settings Change",
                                    &QVSettings::setLensProfileUseCameraSettings};
// The order is a contract: availability and stored flags are matched to these rows by index, in
// inOrder, profileHas and showLensSettings. Swapping two rows here alone would let the data for
// distortion enable the vignetting box.
constexpr std::array<BoxRow, 3> kApplyRows = {{
    {kApplyLensTCABox, "doLensProfileApplyTCAChange", "Lens Profile TCA Change",
     &QVSettings::setLensProfileApplyTCA},
    {kApplyLensDistortionBox, "doLensProfileApplyDistortionChange",
     "Lens Profile Distortion Change", &QVSettings::setLensProfileApplyDistortion},
    {kApplyLensVignettingBox, "doLensProfileApplyVignettingChange",
     "Lens Profile Vignetting Change", &QVSettings::setLensProfileApplyVignetting},
}};

// Without a document the lookup gets a null pointer and reports no lens data at all, so callers
// need no check of their own.
EmbeddedLensData currentImageLensData(const QVSettingsController& controller) {
  const auto& document = controller.currentImageDocument();
  return embeddedLensData(document ? document->info() : nullptr);
}

// Chromatic aberration, distortion and vignetting, in the order of kApplyRows.
std::array<bool, 3> inOrder(const EmbeddedLensData& data) {
  return {data.tca, data.distortion, data.vignetting};
}
// The same three places as inOrder, but filled from the profile held in the settings and not from
// the image.
std::array<bool, 3> profileHas(const QVSettings& settings) {
  return {settings.hasLensProfileTCA(), settings.hasLensProfileDistortion(),
          settings.hasLensProfileVignetting()};
}

void showProfileNames(PanelControls& controls, const QVSettings& settings) {
  controls.setLabel(kLensCameraText, settings.lensProfileCameraPrettyName());
  controls.setLabel(kLensLensText, settings.lensProfileLensPrettyName());
  controls.setLabel(kLensNameText, settings.lensProfileName());
}

// Camera data brings no names along, so the first two labels are cleared; otherwise those of a
// profile shown earlier would stay.
void showCameraDataNames(PanelControls& controls, const EmbeddedLensData& data) {
  controls.setLabel(kLensCameraText, "");
  controls.setLabel(kLensLensText, "");
  controls.setLabel(kLensNameText, data.any() ? kSourceImageMetadata : kNoLensData);
}

// An apply box whose data is missing is turned off and disabled.
void offerApplyBoxes(PanelControls& controls, const std::array<bool, 3>& available) {
  for (size_t i = 0; i < kApplyRows.size(); ++i) {
    // Boxes are only ever turned off here. If a profile without vignetting is followed by one that
    // has it, the box can be used again but stays unticked until something else sets it.
    if (!available[i]) controls.setBoxState(kApplyRows[i].box, false);
    controls.setBoxEnabled(kApplyRows[i].box, available[i]);
  }
}

// The new state of a box action: a replayed number sets the box, else the box's own state.
bool boxValue(PanelControls& controls, const char* box, const ControlSender& sender) {
  // After a click the box already shows the new state, so it is only read. A number comes from a
  // replay or from code and has to be put into the box first; zero is off and anything else is on.
  if (sender.kind != ControlSender::Kind::Number) return controls.boxState(box);
  const bool on = sender.number != 0;
  controls.setBoxState(box, on);
  return on;
}

// Undo and redo alternate: each registers the opposite of its new value.
void recordBoxUndo(QVSettingsController& controller, const BoxRow& row, bool value) {
  // Turning a box on registers a replay with 0. Undoing then runs the same action with 0, which
  // turns the box off and registers a replay with 1 for redo.
  controller.recordUndo(UndoForm::AlwaysRegister, row.undoName,
                        controller.replayAction(row.action, value ? 0 : 1));
}

void boxAction(QVSettingsController& controller, const BoxRow& row, const ControlSender& sender) {
  // Leaving before the box is read means that without settings neither the box nor the undo
  // history changes.
  if (!controller.currentSettings()) return;
  const bool value = boxValue(controller.controls(), row.box, sender);
  recordBoxUndo(controller, row, value);
  // The settings are looked up again after the switch, so the value goes into those that are
  // current at that point.
  controller.switchToCustom();
  (*controller.currentSettings().*row.set)(value);
  controller.tellProcessor(SettingsGroup::LensCorrection);
}

// Covers the use-camera-settings box and the three apply boxes, and leaves their ticks alone. The
// callers look after the main box and the popup themselves.
void setLensBoxesEnabled(PanelControls& controls, bool enabled) {
  controls.setBoxEnabled(kLensCameraSettingsBox, enabled);
  for (const BoxRow& row : kApplyRows) controls.setBoxEnabled(row.box, enabled);
}

void enabledAction(QVSettingsController& controller, const ControlSender& sender) {
  if (!controller.currentSettings()) return;
  PanelControls& controls = controller.controls();
  const bool on = boxValue(controls, kEnableLensProfileBox, sender);
  recordBoxUndo(controller, kEnableRow, on);
  // Switching off stores only the one flag. The kind and the apply flags stay in the settings, and
  // the disabled boxes keep their ticks for the next time the profile is turned on.
  if (!on) {
    controls.setPopupEnabled(kLensProfilePopup, false);
    setLensBoxesEnabled(controls, false);
    controller.switchToCustom();
    controller.currentSettings()->setLensProfileEnabled(false);
    controller.tellProcessor(SettingsGroup::LensCorrection);
    return;
  }
  controls.setPopupEnabled(kLensProfilePopup, true);
  // A popup with no selection counts as camera data, tag 0.
  const int32_t tag = controls.popup(kLensProfilePopup).selectedTag.value_or(kLensTagCameraData);
  if (tag == kLensTagLoadedProfile) {
    // The use-camera-settings box counts for a loaded profile too; turning the group off
    // disabled it with the rest.
    controls.setBoxEnabled(kLensCameraSettingsBox, true);
    // Only the enabled state follows the profile here; unlike offerApplyBoxes, this clears no
    // ticks.
    const std::array<bool, 3> has = profileHas(*controller.currentSettings());
    for (size_t i = 0; i < kApplyRows.size(); ++i) controls.setBoxEnabled(kApplyRows[i].box, has[i]);
  } else if (tag == kLensTagCameraData) {
    const EmbeddedLensData data = currentImageLensData(controller);
    showCameraDataNames(controls, data);
    // The use-camera-settings box is offered when the image carries at least one of the three
    // corrections.
    controls.setBoxEnabled(kLensCameraSettingsBox, data.any());
    const std::array<bool, 3> carried = inOrder(data);
    for (size_t i = 0; i < kApplyRows.size(); ++i)
      controls.setBoxEnabled(kApplyRows[i].box, carried[i]);
  }
  controller.switchToCustom();
  QVSettings& settings = *controller.currentSettings();
  settings.setLensProfileEnabled(true);
  settings.setLensProfileType(tag);
  // The boxes are read back and stored together with the kind, so after switching on the settings
  // hold what the panel shows.
  settings.setLensProfileUseCameraSettings(controls.boxState(kLensCameraSettingsBox));
  for (const BoxRow& row : kApplyRows) (settings.*row.set)(controls.boxState(row.box));
  controller.tellProcessor(SettingsGroup::LensCorrection);
}

// No undo of its own: only the switch to custom settings records a step. Boxes turned off here
// change the stored flags with the next action that reads the boxes.
void typeAction(QVSettingsController& controller, const ControlSender& sender) {
  const auto settings = controller.currentSettings();
  if (!settings) return;
  PanelControls& controls = controller.controls();
  int32_t tag = kLensTagCameraData;
  // A number comes from lensProfileFileChosen or another sender in code, so the popup has to be
  // brought in line with it. After a choice by hand the popup already shows the entry and only has
  // to be read.
  if (sender.kind == ControlSender::Kind::Number) {
    tag = static_cast<int32_t>(sender.number);
    controls.selectPopupTag(kLensProfilePopup, tag);
    controls.setPopupEnabled(kLensProfilePopup, true);
  } else {
    const auto selected = controls.popup(kLensProfilePopup).selectedTag;
    // With nothing selected there is no kind to store, so the settings stay as they are.
    if (!selected) return;
    tag = *selected;
  }
  if (tag == kLensTagLoadedProfile) {
    showProfileNames(controls, *settings);
    // Corrections that the profile lacks are unticked as well as disabled, so the boxes do not
    // promise what the profile cannot give.
    offerApplyBoxes(controls, profileHas(*settings));
  } else if (tag == kLensTagCameraData) {
    const EmbeddedLensData data = currentImageLensData(controller);
    showCameraDataNames(controls, data);
    offerApplyBoxes(controls, inOrder(data));
  } else {
    // The load entry's open panel runs in the window; another tag means nothing.
    return;
  }
  // Reached only with tag 0 or 10, so this action never stores the load entry's tag 1 as a kind.
  controller.switchToCustom();
  controller.currentSettings()->setLensProfileType(tag);
  controller.tellProcessor(SettingsGroup::LensCorrection);
}

// The loaded profile's entry is chosen only while the settings hold a profile.
std::vector<PopupItem> lensProfileItems(bool hasLensProfile) {
  // Entries are found by tag and not by position, which is why the numbers may have gaps. The last
  // value of the third entry decides whether it can be chosen.
  return {{kLensTagCameraData, "Camera Lens Data"},
          {kLensTagLoadFile, "Load Lens Profile..."},
          {kLensTagLoadedProfile, "Lens Profile", hasLensProfile}};
}

// Changes controls only: no settings are written and no undo is recorded. The image is consulted
// too, because what camera data can offer depends on the file and not on the settings.
void showLensSettings(QVSettingsController& controller, const QVSettings& settings) {
  PanelControls& controls = controller.controls();
  const int32_t type = settings.lensProfileType();
  const bool enabled = settings.lensProfileEnabled();
  const EmbeddedLensData data = currentImageLensData(controller);
  controls.selectPopupTag(kLensProfilePopup, type);
  // In the order of kApplyRows, as the loop below reads both by the same index.
  const bool applyFlags[] = {settings.lensProfileApplyTCA(), settings.lensProfileApplyDistortion(),
                             settings.lensProfileApplyVignetting()};
  // With any other stored kind the labels and the ticks of the lens boxes stay as they were; only
  // the lines after this block apply.
  if (type == kLensTagLoadedProfile || type == kLensTagCameraData) {
    const bool loaded = type == kLensTagLoadedProfile;
    if (loaded)
      showProfileNames(controls, settings);
    else
      showCameraDataNames(controls, data);
    const std::array<bool, 3> available = loaded ? profileHas(settings) : inOrder(data);
    for (size_t i = 0; i < kApplyRows.size(); ++i) {
      // For camera data a box is ticked only if the flag is set and the image carries the
      // correction. With the distortion flag on and no distortion data the box shows off, while
      // the stored flag stays on. For a loaded profile the stored flag is shown directly.
      controls.setBoxState(kApplyRows[i].box, loaded ? applyFlags[i] : available[i] && applyFlags[i]);
      controls.setBoxEnabled(kApplyRows[i].box, enabled && available[i]);
    }
    controls.setBoxState(kLensCameraSettingsBox, settings.lensProfileUseCameraSettings());
    // A loaded profile is enough to offer this box, while camera data needs at least one
    // correction in the image.
    controls.setBoxEnabled(kLensCameraSettingsBox, enabled && (loaded || data.any()));
  }
  controls.setBoxState(kEnableLensProfileBox, enabled);
  controls.setPopupEnabled(kLensProfilePopup, enabled);
  // The block above already disables the boxes for the two kinds it handles; this covers a stored
  // kind it skips.
  if (!enabled) setLensBoxesEnabled(controls, false);
}

}  // namespace

// A null pointer gives all three flags false. The values are filled by position, so their order
// has to follow the members of EmbeddedLensData.
EmbeddedLensData embeddedLensData(const _QVImageInfo* info) {
  if (!info) return {};
  return {document_metadata::hasLensTCAMetadata(*info),
          document_metadata::hasLensDistortionMetadata(*info),
          document_metadata::hasLensVignettingMetadata(*info)};
}

// Defines every control before registering the actions and refreshes that read or change them.
void addLensProfileControls(QVSettingsController& controller) {
  PanelControls& controls = controller.controls();
  controls.defineBox(kEnableLensProfileBox);
  controls.defineBox(kLensCameraSettingsBox);
  for (const BoxRow& row : kApplyRows) controls.defineBox(row.box);
  for (const char* label : {kLensCameraText, kLensLensText, kLensNameText})
    controls.defineLabel(label);
  // Starts with the loaded profile's entry unavailable; the image refresh below rebuilds the list
  // once the settings are known.
  controls.definePopup(kLensProfilePopup, lensProfileItems(false));
  controller.setControlAction(kEnableRow.action, [&controller](const ControlSender& sender) {
    enabledAction(controller, sender);
  });
  controller.setControlAction(kLensProfileTypeAction, [&controller](const ControlSender& sender) {
    typeAction(controller, sender);
  });
  controller.setControlAction(kCameraSettingsRow.action,
                              [&controller](const ControlSender& sender) {
                                boxAction(controller, kCameraSettingsRow, sender);
                              });
  for (const BoxRow& row : kApplyRows) {
    // Capturing the row by reference is fine because the table has static storage and outlives
    // every callback.
    controller.setControlAction(row.action, [&controller, &row](const ControlSender& sender) {
      boxAction(controller, row, sender);
    });
  }
  controller.addSettingsRefresh(
      [&controller](const QVSettings& settings) { showLensSettings(controller, settings); });
  // Whether a profile is held can differ from image to image, so the list is rebuilt each time.
  // Without settings the loaded entry is unavailable.
  controller.addImageRefresh([&controller](const QVImageDocument*) {
    const auto settings = controller.currentSettings();
    controller.controls().setPopupItems(kLensProfilePopup,
                                        lensProfileItems(settings && settings->hasLensProfile()));
  });
}

// Ends by sending the type action whether a file was chosen or not, so the popup, labels and boxes
// agree with the kind that is sent.
void lensProfileFileChosen(QVSettingsController& controller,
                           const std::optional<std::filesystem::path>& file) {
  if (!controller.currentSettings()) return;
  if (!file) {
    // Choosing the load entry leaves it selected in the popup. Sending the stored kind after a
    // cancel puts the selection back.
    controller.sendAction(kLensProfileTypeAction,
                          ControlSender::value(controller.currentSettings()->lensProfileType()));
    return;
  }
  // Remembered before the file is read, so the next open panel starts in this folder even if
  // reading fails.
  controller.userDefaults().set(kLastLensProfileFolderKey, file->parent_path().string());
  int32_t kind = controller.currentSettings()->lensProfileType();
  // The limit is 16 times 1,048,576, or 16,777,216 bytes. If no bytes come back, the profile in
  // the settings is left alone and the stored kind is sent again below.
  if (auto bytes = foundation::read_whole_file(*file, kMaxLensProfileBytes)) {
    controller.switchToCustom();
    const auto settings = controller.currentSettings();
    // The settings tell the user when the bytes are no lens profile, and then hold none.
    settings->setLensProfileData(std::make_shared<const std::vector<uint8_t>>(std::move(*bytes)));
    // The kind becomes 10 only once the settings report a profile, and not merely because a file
    // could be read.
    if (settings->hasLensProfile()) kind = kLensTagLoadedProfile;
  }
  // Sent as a number, so typeAction selects the entry, fills the labels, offers the boxes, stores
  // the kind and tells the processor.
  controller.sendAction(kLensProfileTypeAction, ControlSender::value(kind));
  controller.updateSettingsWindow();
}

// Returns the remembered folder as stored, without checking that it still exists, and the fixed
// folder only when nothing has been remembered.
std::string lensProfileStartFolder(QVSettingsController& controller) {
  const auto last = controller.userDefaults().string_for_key(kLastLensProfileFolderKey);
  return last ? *last : kLensProfilesFolder;
}
