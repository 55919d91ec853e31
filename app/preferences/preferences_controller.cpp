/*
 * Keeps the state of the preferences window between opening and closing. Opening takes a snapshot
 * of the stored values; General edits then stay in shown_ until saved, while other edits are
 * written to the defaults at once and announced. Saving writes the General values that differ from
 * the snapshot, and cancelling writes the whole snapshot back, which also undoes the live edits.
 */
#include "app/preferences/preferences_controller.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include "app/preferences/preferences_keys.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"

namespace {

constexpr int64_t kLineSpacingMin = 8;
constexpr double kShadowLevelMax = 25;
constexpr double kBrightLevelMin = 75;
constexpr double kBrightLevelMax = 100;
constexpr double kSliderScale = 100;
constexpr int64_t kFolderRow = 3;

bool isFolder(const std::string& path) {
  std::error_code error;
  // With an error code, a missing or unreadable path gives false instead of an exception.
  return !path.empty() && std::filesystem::is_directory(path, error);
}

}  // namespace

void QVPreferencesController::showWindow() {
  // A second call must not take a new snapshot, or cancelling would restore values already edited
  // live.
  if (open_) return;
  open_ = true;
  snapshot_.clear();
  for (const PreferenceKey& key : preferenceKeys())
    snapshot_.emplace(key.key, readPreference(*ports_.defaults, key));
  // Replaces General edits left in shown_ by an earlier cancel.
  shown_ = snapshot_;
  gridPage_ = shownInteger(kGridTypeKey) == 0 ? 0 : 1;
  edited_ = false;
}

QVPreferencesController::QVPreferencesController(Ports ports) : ports_(std::move(ports)) {
  // The fallbacks let shown() find each listed key before the window is first opened.
  for (const PreferenceKey& key : preferenceKeys()) shown_.emplace(key.key, key.fallback);
}

const PreferenceValue& QVPreferencesController::shown(std::string_view key) const {
  const auto found = shown_.find(key);
  if (found == shown_.end()) throw std::out_of_range("no preference key " + std::string(key));
  return found->second;
}

void QVPreferencesController::post(std::string_view notification) {
  foundation::NotificationCenter::default_center().post(std::string(notification));
}

void QVPreferencesController::writeLive(std::string_view key, PreferenceValue value) {
  const PreferenceKey& entry = preferenceKey(key);
  shown_.insert_or_assign(std::string(key), value);
  writePreference(*ports_.defaults, entry, value);
  // Posted after the write, so an observer reading the defaults finds the new value.
  if (const auto notification = preferenceGroupNotification(entry.group)) post(*notification);
  mark();
}

void QVPreferencesController::doGeneralChange(std::string_view key, PreferenceValue value) {
  shown_.insert_or_assign(std::string(key), std::move(value));
  mark();
}

void QVPreferencesController::doLiveChange(std::string_view key, PreferenceValue value) {
  writeLive(key, std::move(value));
}

void QVPreferencesController::doPreviewBackgroundChange(double sliderValue) {
  // The slider runs from 0 to 100 and the stored gray from 0 to 1: 25 is stored as 0.25, and 130
  // as 1.
  writeLive(kPreviewBackgroundGrayKey, std::clamp(sliderValue, 0.0, kSliderScale) / kSliderScale);
}

void QVPreferencesController::doGridTypeChange(int64_t tag) {
  // Choosing the current page again writes and posts nothing.
  if ((tag != 0 && tag != 1) || gridPage_ == tag) return;
  gridPage_ = static_cast<int>(tag);
  writeLive(kGridTypeKey, tag);
}

void QVPreferencesController::doGridNumberChange(std::string_view key, int64_t value) {
  if (key == kGridLineSpacingKey) {
    value = std::clamp(value, kLineSpacingMin, kGridNumberMax);
  } else if (key == kGridSubdivisionsKey) {
    // At least one subdivision, also under a stored spacing too small to halve.
    const int64_t half = std::max<int64_t>(1, shownInteger(kGridLineSpacingKey) / 2);
    // With a spacing of 20, a value of 12 becomes 10.
    value = std::clamp<int64_t>(value, 1, half);
  } else {
    value = std::clamp<int64_t>(value, 0, kGridNumberMax);
  }
  writeLive(key, value);
}

void QVPreferencesController::doWarningLevelChange(std::string_view key, double value) {
  const bool shadow = key == kShadowWarningLevelKey;
  // 60 becomes 25 for the shadow level and 75 for the bright level.
  writeLive(key, std::clamp(value, shadow ? 0.0 : kBrightLevelMin,
                            shadow ? kShadowLevelMax : kBrightLevelMax));
}

void QVPreferencesController::doColorManagementChange(int64_t system, int64_t quality,
                                                      int64_t intent, bool blackPointCompensation) {
  const std::pair<std::string_view, PreferenceValue> values[] = {
      {kCMSystemKey, system},
      {kCMQualityKey, quality},
      {kCMIntentKey, intent},
      {kCMBlackPointCompKey, blackPointCompensation}};
  // Does not go through writeLive, which would post after each key; observers hear once, when all
  // four values are stored.
  for (const auto& [key, value] : values) {
    shown_.insert_or_assign(std::string(key), value);
    writePreference(*ports_.defaults, preferenceKey(key), value);
  }
  post(*preferenceGroupNotification(PreferenceGroup::ColorManagement));
  mark();
}

void QVPreferencesController::doImageSettingsLocationChange(int64_t row) {
  doGeneralChange(kImageSettingsLocationKey, row);
  // Choosing the folder row without a usable folder opens the chooser straight away.
  if (row == kFolderRow && !isFolder(std::get<std::string>(shown(kImageSettingsFolderKey))))
    doSelectImageSettingsFolder();
}

void QVPreferencesController::doSelectImageSettingsFolder() {
  // Without a chooser, or when nothing is picked, the earlier folder stays.
  if (const auto chosen = ports_.chooseFolder ? ports_.chooseFolder() : std::nullopt) {
    doGeneralChange(kImageSettingsLocationKey, kFolderRow);
    doGeneralChange(kImageSettingsFolderKey, chosen->string());
  }
  // With no usable folder the choice returns to row 0, which is not the folder row, so the nested
  // call does not open the chooser again.
  if (!isFolder(std::get<std::string>(shown(kImageSettingsFolderKey)))) {
    doGeneralChange(kImageSettingsFolderKey, std::string());
    doImageSettingsLocationChange(0);
  }
}

void QVPreferencesController::doSavePreferences() {
  // The snapshot is filled only while the window is open, and at() below would throw without it.
  if (!open_) return;
  bool generalWritten = false;
  for (const PreferenceKey& key : preferenceKeys()) {
    if (key.group != PreferenceGroup::General) continue;
    const PreferenceValue& value = shown(key.key);
    if (value == snapshot_.at(std::string(key.key))) continue;
    writePreference(*ports_.defaults, key, value);
    generalWritten = true;
  }
  ports_.defaults->synchronize();
  if (generalWritten) post(*preferenceGroupNotification(PreferenceGroup::General));
  close();
}

void QVPreferencesController::doCancel() {
  if (!open_) return;
  // Covers the keys of each group, since live edits are already in the defaults.
  for (const PreferenceKey& key : preferenceKeys())
    writePreference(*ports_.defaults, key, snapshot_.at(std::string(key.key)));
  ports_.defaults->synchronize();
  // Observers have acted on live edits, so they must be told to read the restored values.
  for (const std::string_view notification : kAllPreferenceNotifications) post(notification);
  close();
}

bool QVPreferencesController::windowShouldClose() {
  if (!open_ || !edited_) {
    close();
    return true;
  }
  // The values must follow the order of the buttons passed to ask.
  enum Answer { kSave, kDontSave, kCancel };
  switch (ports_.prompt->ask({PromptAlert::Style::Warning,
                              "Save Changes",
                              "Do you want to save changes to your preferences?",
                              {"Save", "Don't Save", "Cancel"}})) {
    case kSave:
      doSavePreferences();
      return true;
    case kDontSave:
      doCancel();
      return true;
    // Cancel, or an unexpected answer, keeps the window and its edits.
    default:
      return false;
  }
}

void QVPreferencesController::close() {
  open_ = false;
  edited_ = false;
  snapshot_.clear();
}
