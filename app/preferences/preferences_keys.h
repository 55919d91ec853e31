#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/base/preview_overlays.h"
#include "settings/preference_names.h"

namespace foundation {
class UserDefaults;
}

// One preference's value as the preferences window holds it.
using PreferenceValue = std::variant<bool, int64_t, double, std::string, OverlayColor>;

// The groups of the preferences window's keys, each with the notification its changes post.
enum class PreferenceGroup {
  General,
  ThumbList,
  Preview,
  PreviewScale,
  Grid,
  Clipping,
  ColorManagement
};

// The notification of a group; none for the preview-scale key, which nobody follows.
std::optional<std::string_view> preferenceGroupNotification(PreferenceGroup group);

// The notifications Cancel posts, in order.
inline constexpr std::string_view kAllPreferenceNotifications[] = {
    kGeneralOptionsChangedNotification,   kThumbListOptionsChangedNotification,
    kPreviewOptionsChangedNotification,   kGridOptionsChangedNotification,
    kClippingWarningsChangedNotification, kGlobalCMOptionsChangedNotification};

// A key the preferences window edits: its group and the value it shows when the key has no
// value at all (neither stored nor registered). The fallback's type is the key's type.
struct PreferenceKey {
  std::string_view key;
  PreferenceGroup group;
  PreferenceValue fallback;
};

// The window's keys; the General ones first, in the order Save writes them.
const std::vector<PreferenceKey>& preferenceKeys();
// The entry of `key`; the key must be one of the window's.
const PreferenceKey& preferenceKey(std::string_view key);

// The key's value (a registered default counts), else its fallback; a colour that cannot be
// read also takes the fallback.
PreferenceValue readPreference(const foundation::UserDefaults& defaults, const PreferenceKey& key);
// Writes `value` (a colour archived); an empty image-settings folder removes the key.
void writePreference(foundation::UserDefaults& defaults, const PreferenceKey& key,
                     const PreferenceValue& value);

// The largest grid spacing and line count the preferences take.
inline constexpr int64_t kGridNumberMax = 999;
