/*
 * Connects presets and the disable-processing box to the settings controller, and runs the sheets
 * that save and delete presets. For a save, openSaveSheet fills the sheet's state, folder choices
 * update it, and confirmSaveSheet turns it into a path, writes the file and remembers folder and
 * name for next time. The delete sheet works by row index into a list with two fixed
 * image-settings rows ahead of the saved presets. Both sheets announce that the settings list was
 * modified when they finish.
 */
#include "app/settingspanel/presets_controls.h"

#include <utility>

#include "app/document/image_document.h"
#include "app/preferences/preferences_keys.h"
#include "app/settingspanel/panel_profiles.h"
#include "app/settingspanel/settings_controller.h"
#include "engine/processor.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "settings/qv_settings.h"
#include "settings/settings_file_names.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kLastPresetFolderKey = "LastSavePresetSheetFolder";
constexpr const char* kLastNameKey = "LastNewPresetName";
constexpr const char* kDefaultPresetName = "MyPreset";
// Counts the titles openSaveSheet puts ahead of the subfolders; dismissNewPresetFolderSheet cuts
// the list back to this length.
constexpr size_t kFixedFolderEntries = 3;
// These two indices must match the first rows built by deleteSheetEntries.
constexpr size_t kImageSettingsEntry = 0;
constexpr size_t kImageSettingsAlternateEntry = 1;

PromptAlert alert(std::string title, std::string message) {
  return {PromptAlert::Style::Warning, std::move(title), std::move(message), {"OK"}};
}

}  // namespace

void addPresetsControls(QVSettingsController& controller) {
  // Only preset rows carry a path; folder headers and separators have none.
  controller.setPresetLister([] {
    std::vector<SettingsPopupEntry> entries;
    for (const PresetMenuItem& item : savedPresetsMenu(presetProductFolders(), true)) {
      switch (item.kind) {
        case PresetMenuItem::Kind::Preset:
          entries.push_back({item.title, false, true, item.path});
          break;
        case PresetMenuItem::Kind::FolderHeader:
          entries.push_back({item.title, false, false, std::nullopt});
          break;
        case PresetMenuItem::Kind::Separator:
          entries.push_back({"", true, false, std::nullopt});
          break;
      }
    }
    return entries;
  });
  controller.controls().defineBox(kDisableProcessingBox);
  controller.setControlAction("doDisableProcessingChange", [&controller](const ControlSender&) {
    const auto settings = controller.currentSettings();
    if (!settings) return;
    const bool disabled = controller.controls().boxState(kDisableProcessingBox);
    // Without a real change the settings must not be switched to custom.
    if (disabled == settings->processingDisabled()) return;
    controller.switchToCustom();
    // Asks for the current settings again instead of using the earlier pointer, so the change
    // lands on whatever is current after the switch.
    controller.currentSettings()->setProcessingDisabled(disabled);
    controller.tellProcessor(SettingsGroup::ProcessingDisabled);
  });
  controller.addSettingsRefresh([&controller](const QVSettings& settings) {
    controller.controls().setBoxState(kDisableProcessingBox, settings.processingDisabled());
  });
  // Comes after the lister is set, so the list can be filled from it.
  controller.updateSettingsList();
}

bool loadSettingsFileAtPath(QVSettingsController& controller, const fs::path& path) {
  // Stored before loading, so the folder is remembered even when the file turns out to be invalid.
  // In that case the current settings stay in place.
  controller.userDefaults().set(kLastSettingsDirKey, path.parent_path().string());
  auto settings = QVSettings::initWithFileAtPath(path);
  if (!settings) {
    controller.prompt().ask(alert("Selected Settings Failed To Load",
                                  "The selected file is not a valid Quillmark settings file."));
    return false;
  }
  controller.setCurrentSettings(std::move(settings), kSettingsCustom);
  return true;
}

// The settings may be null; confirmSaveSheet then saves the controller's current ones.
void PresetsControls::openSaveSheet(std::shared_ptr<QVSettings> settings) {
  sheet_.settings = std::move(settings);
  sheet_.folders = {"New Folder...", std::string(kSettingsFolderTitle),
                    std::string(kUserPresetsFolderTitle)};
  for (std::string& title : presetSubfolderTitles()) sheet_.folders.push_back(std::move(title));
  sheet_.name =
      controller_.userDefaults().string_for_key(kLastNameKey).value_or(kDefaultPresetName);
  selectFolderTitled(controller_.userDefaults().string_for_key(kLastPresetFolderKey));
}

// Falls back to the default folder when there is no title or no match. The search runs to the end,
// so among equal titles the last is selected.
void PresetsControls::selectFolderTitled(const std::optional<std::string>& title) {
  sheet_.selected = kDefaultFolderIndex;
  if (!title) return;
  for (size_t i = 0; i < sheet_.folders.size(); ++i) {
    if (sheet_.folders[i] == *title) sheet_.selected = i;
  }
}

void PresetsControls::savePresetFolderChanged(size_t index) {
  if (index >= sheet_.folders.size()) return;
  sheet_.selected = index;
  // The new-folder entry is selected but not remembered, which lets a cancelled folder sheet
  // return to the last real folder.
  if (index != kNewFolderIndex && !sheet_.folders[index].empty()) {
    controller_.userDefaults().set(kLastPresetFolderKey, sheet_.folders[index]);
  }
}

void PresetsControls::dismissNewPresetFolderSheet(std::string_view typedName, bool confirmed) {
  const std::optional<std::string> made =
      confirmed ? createPresetSubfolder(typedName) : std::nullopt;
  // Cancelling and failing to create the folder end alike, with the remembered folder selected
  // again.
  if (!made) {
    selectFolderTitled(controller_.userDefaults().string_for_key(kLastPresetFolderKey));
    return;
  }
  // Rebuilds the subfolder part instead of appending the new title, so the list keeps the order
  // presetSubfolderTitles gives. With two subfolders, five entries are cut to three and then grow
  // to six.
  sheet_.folders.resize(kFixedFolderEntries);
  for (std::string& title : presetSubfolderTitles()) sheet_.folders.push_back(std::move(title));
  selectFolderTitled(*made);
}

// Works in a fixed order: path, permission to replace, settings, write. Nothing is written or
// remembered until the earlier steps have passed, and each way out has posted the list
// notification.
PresetsControls::SaveOutcome PresetsControls::confirmSaveSheet(bool profilesBeside) {
  const std::string folder =
      sheet_.selected < sheet_.folders.size() ? sheet_.folders[sheet_.selected] : std::string();
  const std::optional<fs::path> base = presetBasePath(folder, sheet_.name);
  if (!base) {
    // Without a name there is no path; with one, the user's folder could not be had.
    if (settingsNameComponent(sheet_.name).empty()) {
      controller_.prompt().ask(alert("Save PrestFailed", "Invalid preset file path."));
    } else {
      controller_.prompt().ask(
          alert("Save Failed",
                "Saving your settings preset file to disk failed. Could not open Presets folder."));
    }
    settingsListModified();
    return SaveOutcome::Failed;
  }
  if (presetExists(*base)) {
    const PromptAlert replace{
        PromptAlert::Style::Critical,
        "\"" + base->filename().string() + "\" already exists. Do you want to replace it?",
        "A file with the same name already exists in this folder. "
        "Replacing it will permanently overwrite its current contents.",
        {"Replace", "Cancel"}};
    settingsListModified();
    // The answer is the index of the button, so 0 is Replace; anything else leaves the sheet open
    // with its state untouched.
    if (controller_.prompt().ask(replace) != 0) return SaveOutcome::KeptOpen;
  }
  const auto settings = sheet_.settings ? sheet_.settings : controller_.currentSettings();
  if (!settings) {
    controller_.prompt().ask(alert(
        "Save Preset Failed",
        "Saving your settings preset file to disk failed. Could not allocate memory for preset."));
    settingsListModified();
    return SaveOutcome::Failed;
  }
  const PresetSaveResult result = savePreset(*settings, *base, sheet_.boxes.masks());
  if (result == PresetSaveResult::WriteFailed) {
    controller_.prompt().ask(
        alert("Save Preset Failed", "Saving your settings preset file to disk failed."));
    settingsListModified();
    return SaveOutcome::Failed;
  }
  // Remembered only after a successful write, so a failed save does not change what the next sheet
  // offers. The name is stored without its extension: "Warm.ext" becomes "Warm".
  controller_.userDefaults().set(kLastPresetFolderKey, folder);
  controller_.userDefaults().set(kLastNameKey,
                                 fs::path(base->filename()).replace_extension().string());
  if (profilesBeside) {
    // The handle returned here is a temporary that lives until the call ends, so the raw pointer
    // stays valid throughout. The result is Written whatever happens to these extra files.
    writeProfilesBesidePreset(*settings, *base,
                              controller_.panelProfiles().globalOutputProfile().get());
  }
  settingsListModified();
  return SaveOutcome::Written;
}

void PresetsControls::cancelSaveSheet() { settingsListModified(); }

void PresetsControls::settingsListModified() {
  foundation::NotificationCenter::default_center().post(
      QVSettingsController::kSettingsListModified);
}

// Rows 0 and 1 are the image settings and row 2 a separator, so saved presets start at row 3. The
// fixed rows have an empty path.
std::vector<PresetMenuItem> PresetsControls::deleteSheetEntries() const {
  std::vector<PresetMenuItem> entries = {
      {PresetMenuItem::Kind::Preset, "Image Settings", {}},
      {PresetMenuItem::Kind::Preset, "Image Settings Alternate", {}},
      {PresetMenuItem::Kind::Separator, {}, {}}};
  for (PresetMenuItem& item : savedPresetsMenu(presetProductFolders(), true)) {
    entries.push_back(std::move(item));
  }
  return entries;
}

// Returns false without touching the current settings when there is no document or it lacks the
// requested kind.
bool PresetsControls::deleteImageSettings(bool alternate) {
  const std::shared_ptr<QVImageDocument>& document = controller_.currentImageDocument();
  if (!document) return false;
  if (!(alternate ? document->hasImageSettingsAlternate() : document->hasImageSettings())) {
    return false;
  }
  UndoManager& undo = controller_.undoManager();
  // Registration is off only for the switch to custom, so that step does not appear in the undo
  // history by itself. It must be back on before the deletion, and the two calls must stay
  // balanced.
  undo.disableUndoRegistration();
  controller_.switchToCustom();
  undo.enableUndoRegistration();
  return alternate ? document->deleteImageSettingsAlternate() : document->deleteImageSettings();
}

void PresetsControls::deleteEntry(size_t index) {
  if (index == kImageSettingsEntry || index == kImageSettingsAlternateEntry) {
    deleteImageSettings(index == kImageSettingsAlternateEntry);
  } else {
    // The list is built anew, and index counts its rows: 4 is the second row of the saved presets
    // menu. Separators, headers and indices past the end delete nothing. The file deletion stands
    // last in the condition, so the alert appears only when a deletion was tried and failed.
    const std::vector<PresetMenuItem> entries = deleteSheetEntries();
    if (index < entries.size() && entries[index].kind == PresetMenuItem::Kind::Preset &&
        !entries[index].path.empty() &&
        !deletePresetFile(entries[index].path, presetProductFolders())) {
      controller_.prompt().ask(
          alert("Unable to Delete Preset File",
                "You may not have the necessary user permissions to delete this file."));
    }
  }
  settingsListModified();
}
