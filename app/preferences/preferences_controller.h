#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "app/base/prompt_port.h"
#include "app/preferences/preferences_keys.h"

namespace foundation {
class UserDefaults;
}

// The preferences window without its widgets. Opening takes a snapshot of every key the window
// edits; the controls show `shown` values. Most controls write their key at once and post their
// group's notification; the General group is written only by Save, and only the keys that
// differ from the snapshot. Cancel writes the whole snapshot back. Main thread.
class QVPreferencesController {
 public:
  struct Ports {
    foundation::UserDefaults* defaults = nullptr;
    PromptPort* prompt = nullptr;
    // The folder panel for the image-settings folder; nullopt when cancelled.
    std::function<std::optional<std::filesystem::path>()> chooseFolder;
  };
  explicit QVPreferencesController(Ports ports);

  // Takes the snapshot and shows it when the window is not open yet; an open window keeps its
  // snapshot and its edits.
  void showWindow();
  bool isCurrentlyOpen() const { return open_; }
  // The window's edited mark.
  bool edited() const { return edited_; }

  // What the control of `key` shows (the keys' fallbacks before the first opening).
  const PreferenceValue& shown(std::string_view key) const;
  bool shownBool(std::string_view key) const { return std::get<bool>(shown(key)); }
  int64_t shownInteger(std::string_view key) const { return std::get<int64_t>(shown(key)); }
  double shownFloat(std::string_view key) const { return std::get<double>(shown(key)); }
  // The grid's page: 0 the spacing grid, 1 the line-count grid.
  int gridPage() const { return gridPage_; }
  bool imageSettingsFolderEnabled() const { return shownInteger(kImageSettingsLocationKey) == 3; }

  // ----- actions of the controls
  // A General control (pop-up tag, box, radio row or folder text): shown, written by Save.
  void doGeneralChange(std::string_view key, PreferenceValue value);
  // A live box or colour well: written at once.
  void doLiveChange(std::string_view key, PreferenceValue value);
  // The background slider, 0 to 100.
  void doPreviewBackgroundChange(double sliderValue);
  void doGridTypeChange(int64_t tag);
  // A grid number field or stepper; the value is clamped to the key's range.
  void doGridNumberChange(std::string_view key, int64_t value);
  // A warning level field or stepper; clamped to the level's range.
  void doWarningLevelChange(std::string_view key, double value);
  void doColorManagementChange(int64_t system, int64_t quality, int64_t intent,
                               bool blackPointCompensation);
  // A row of the location radio buttons; row 3 without an existing folder asks for one.
  void doImageSettingsLocationChange(int64_t row);
  void doSelectImageSettingsFolder();

  // Save and Cancel; the window closes after either.
  void doSavePreferences();
  void doCancel();
  // Closing: at once when nothing was edited; else the save-changes question decides, and
  // false keeps the window open with its edits.
  bool windowShouldClose();

 private:
  void mark() { edited_ = true; }
  void writeLive(std::string_view key, PreferenceValue value);
  void post(std::string_view notification);
  void close();

  Ports ports_;
  bool open_ = false;
  bool edited_ = false;
  int gridPage_ = 0;
  std::map<std::string, PreferenceValue, std::less<>> snapshot_;
  std::map<std::string, PreferenceValue, std::less<>> shown_;
};
