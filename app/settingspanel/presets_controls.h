#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/settingspanel/presets_store.h"
#include "app/settingspanel/settings_subset.h"

#include "app/settingspanel/settings_controller.h"

// Makes the settings file's settings the panel's custom settings; false (after the alert) when
// it is no settings file. The file's folder is remembered either way. Also what settings files
// handed to the application come to.
bool loadSettingsFileAtPath(QVSettingsController& controller, const std::filesystem::path& path);

// Lists the saved presets in the controller's settings popup and adds the processing switch.
void addPresetsControls(QVSettingsController& controller);

// The save-preset sheet with its folder choice and subset boxes, and the delete sheet. Every
// text the user types names a file inside the preset folders only.
class PresetsControls {
 public:
  explicit PresetsControls(QVSettingsController& controller) : controller_(controller) {}

  // ----- the save-preset sheet
  // Entries of the folder popup: "New Folder...", "Settings", "User Presets", then the
  // sub-folders of the user's Presets folder.
  struct SaveSheet {
    std::vector<std::string> folders;
    size_t selected = kDefaultFolderIndex;
    std::string name;
    SettingsSubsetBoxes boxes;
    std::shared_ptr<QVSettings> settings;  // what Save writes; none: the panel's current ones
  };
  static constexpr size_t kNewFolderIndex = 0;
  static constexpr size_t kDefaultFolderIndex = 2;
  const SaveSheet& saveSheet() const { return sheet_; }
  SettingsSubsetBoxes& saveSheetBoxes() { return sheet_.boxes; }
  void setPresetName(std::string name) { sheet_.name = std::move(name); }
  // Fills the folder entries and the name as the sheet opens (doSaveAs); Save writes `settings`,
  // or without them the panel's current settings.
  void openSaveSheet(std::shared_ptr<QVSettings> settings = nullptr);
  void savePresetFolderChanged(size_t index);
  // The new-folder sheet's end: with `confirmed` the typed folder is made and chosen, else (or
  // when it cannot be made) the last used folder is chosen again.
  void dismissNewPresetFolderSheet(std::string_view typedName, bool confirmed);

  enum class SaveOutcome {
    Written,   // or nothing chosen to write: the sheet closes
    Failed,    // the alert was shown; the sheet closes
    KeptOpen,  // the user declined to replace: the sheet stays for another name
  };
  // Save pressed: asks before replacing a preset of the same name, writes, remembers the name
  // and folder on success, and tells the lists. With `profilesBeside` (the Option key held) the
  // colour profiles are written beside a written preset.
  SaveOutcome confirmSaveSheet(bool profilesBeside = false);
  // Cancel pressed.
  void cancelSaveSheet();

  // ----- the delete sheet
  // "Image Settings", "Image Settings Alternate", a separator, then the saved presets.
  std::vector<PresetMenuItem> deleteSheetEntries() const;
  // Confirmed on the entry at `index` of deleteSheetEntries().
  void deleteEntry(size_t index);

 private:
  void selectFolderTitled(const std::optional<std::string>& title);
  void settingsListModified();
  bool deleteImageSettings(bool alternate);

  QVSettingsController& controller_;
  SaveSheet sheet_;
};
