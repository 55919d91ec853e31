/*
 * Moves the open panel's choices between the preferences and an OpenOptions value, and keeps two
 * related preferences: the folder last opened from and whether opened files go to the batch
 * window. readOpenOptions and storeOpenOptions must stay mirror images, field by field and key by
 * key. The caller passes in the preferences, so the functions keep no state of their own.
 */
#include "app/document/open_options.h"

#include <system_error>

#include "app/preferences/preferences_keys.h"
#include "platform/foundation/user_defaults.h"
#include "settings/preference_names.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kDisclosedKey = "OpenPanelAccessoryViewDisclosed";
constexpr const char* kBatchDisclosedKey = "OpenPanelAccessoryViewDisclosedBatch";
constexpr const char* kRawSizeKey = "RawImageSizeOption";
// The order must match RawSizeOptions::trims, since both are walked with the same index.
constexpr const char* kTrimKeys[] = {"RawImageSizeLeftTrim", "RawImageSizeRightTrim",
                                     "RawImageSizeTopTrim", "RawImageSizeBottomTrim"};
constexpr const char* kLastOpenFolderKey = "lastOpenDocDir";
constexpr const char* kSendToBatchKey = "SendOpenEventsToBatch";
// The position of "OK" in the button list given to the prompt.
constexpr int kOK = 0;
constexpr int64_t kFirstTrimTag = 1, kLastTrimTag = 99;

const char* disclosedKey(OpenPanelKind kind) {
  return kind == OpenPanelKind::Batch ? kBatchDisclosedKey : kDisclosedKey;
}

}  // namespace

RawSizeVisibility rawSizeVisibility(int64_t tag) {
  // Tested before the range, because the whole-sensor tag 10 also lies within 1 to 99. So 10 shows
  // the warning alone, 20 shows the trim fields, and 0 or 100 shows neither.
  if (tag == kRawSizeWholeSensor) return {false, true};
  if (tag >= kFirstTrimTag && tag <= kLastTrimTag) return {true, true};
  return {};
}

OpenOptions readOpenOptions(const foundation::UserDefaults& defaults, OpenPanelKind kind) {
  OpenOptions options;
  options.recursive = defaults.bool_for_key(kRecursiveKey);
  options.rawImagesOnly = defaults.bool_for_key(kLoadRawImagesOnlyKey);
  // Inverted here and again in storeOpenOptions, because the preference says "combine" and the
  // option says "do not combine".
  options.dontCombinePixelShift = !defaults.bool_for_key(kCombinePixelShiftKey);
  options.teleconverterCrop = defaults.bool_for_key(kTeleconverterKey);
  options.appleRawTag = defaults.integer_for_key(kAppleRawKey);
  options.disclosed = defaults.bool_for_key(disclosedKey(kind));
  options.rawSize.tag = defaults.integer_for_key(kRawSizeKey);
  for (size_t side = 0; side < options.rawSize.trims.size(); ++side)
    options.rawSize.trims[side] = defaults.integer_for_key(kTrimKeys[side]);
  return options;
}

void storeOpenOptionsDisclosed(foundation::UserDefaults& defaults, bool disclosed,
                               OpenPanelKind kind) {
  defaults.set(disclosedKey(kind), disclosed);
}

void storeOpenOptions(foundation::UserDefaults& defaults, const OpenOptions& options,
                      OpenPanelKind kind) {
  defaults.set(kRecursiveKey, options.recursive);
  defaults.set(kLoadRawImagesOnlyKey, options.rawImagesOnly);
  defaults.set(kAppleRawKey, options.appleRawTag);
  defaults.set(kCombinePixelShiftKey, !options.dontCombinePixelShift);
  defaults.set(kTeleconverterKey, options.teleconverterCrop);
  storeOpenOptionsDisclosed(defaults, options.disclosed, kind);
  defaults.set(kRawSizeKey, options.rawSize.tag);
  for (size_t side = 0; side < options.rawSize.trims.size(); ++side)
    defaults.set(kTrimKeys[side], options.rawSize.trims[side]);
}

std::optional<fs::path> openPanelStartFolder(const foundation::UserDefaults& defaults) {
  const auto folder = defaults.string_for_key(kLastOpenFolderKey);
  std::error_code ec;
  // The error_code overload reports a failed lookup as false instead of throwing, so a folder that
  // is gone gives nullopt; the stored preference stays as it is.
  if (!folder || !fs::is_directory(*folder, ec)) return std::nullopt;
  return fs::path(*folder);
}

void rememberOpenFolder(foundation::UserDefaults& defaults, const std::vector<std::string>& chosen) {
  // back() on an empty vector is undefined, so this test has to come first.
  if (chosen.empty()) return;
  const fs::path last = chosen.back();
  std::error_code ec;
  const fs::file_status status = fs::status(last, ec);
  if (!fs::exists(status)) return;
  // A chosen folder is stored itself, a file by its parent: "/a/b.tif" stores "/a".
  defaults.set(kLastOpenFolderKey,
               (fs::is_directory(status) ? last : last.parent_path()).string());
}

void sendOpenFileEventsTo(bool toBatch, foundation::UserDefaults& defaults, PromptPort& prompt,
                          const std::function<void()>& beep) {
  if (!toBatch) {
    defaults.remove(kSendToBatchKey);
    return;
  }
  // Already on: neither the beep nor the question is repeated.
  if (defaults.bool_for_key(kSendToBatchKey)) return;
  if (beep) beep();
  const int answer = prompt.ask(
      {PromptAlert::Style::Informational,
       "Send Opened Files to Batch Window",
       "Note that this will send all opened files directly to the batch window for processing. "
       "While this option is enabled files will no longer be opened into the editing window for "
       "interactive adjustments.",
       {"OK", "Cancel"}});
  // An answer other than the first button leaves the preference unset, so sending stays off.
  if (answer == kOK) defaults.set(kSendToBatchKey, true);
}

bool opensIntoBatchWindow(const foundation::UserDefaults& defaults) {
  return defaults.bool_for_key(kSendToBatchKey);
}
