/*
 * Ties the preference keys to their groups and fallbacks, and moves values between the user
 * defaults and the variant the window holds. A fallback does two jobs: its value stands in when
 * the defaults hold nothing, and its type picks the getter in readPreference. Writing goes by the
 * type of the value passed in instead, so a caller has to keep to the key's own type or a later
 * read will ask for another one. The read and write functions take a table entry, which
 * preferenceKey finds by name.
 */
#include "app/preferences/preferences_keys.h"

#include <stdexcept>

#include "platform/foundation/user_defaults.h"
#include "settings/preference_names.h"

namespace {

using G = PreferenceGroup;

// Alpha is fixed at 1.0, so the fallback colours are opaque.
PreferenceValue color(double red, double green, double blue) {
  return OverlayColor{red, green, blue, 1.0};
}

}  // namespace

// The indexes follow the order of kAllPreferenceNotifications; reordering that array without
// changing the cases would post the wrong notification for a group.
std::optional<std::string_view> preferenceGroupNotification(PreferenceGroup group) {
  switch (group) {
    case G::General:
      return kAllPreferenceNotifications[0];
    case G::ThumbList:
      return kAllPreferenceNotifications[1];
    case G::Preview:
      return kAllPreferenceNotifications[2];
    case G::Grid:
      return kAllPreferenceNotifications[3];
    case G::Clipping:
      return kAllPreferenceNotifications[4];
    case G::ColorManagement:
      return kAllPreferenceNotifications[5];
    case G::PreviewScale:
      break;
  }
  return std::nullopt;
}

const std::vector<PreferenceKey>& preferenceKeys() {
  // Built once, on the first call, and never changed after that, so references returned by
  // preferenceKey stay valid. The literal types matter: int64_t{0} makes a key an integer and 0.0
  // makes it a floating-point one.
  static const std::vector<PreferenceKey> keys = {
      {kSavedUndoLevelsKey, G::General, int64_t{0}},
      {kPreviewCacheSizeKey, G::General, int64_t{0}},
      {kUse16bitPixelLabelsKey, G::General, false},
      {"ShowOpenDialogOnLaunch", G::General, false},
      {"EnableAdvancedOptions", G::General, false},
      {"FindAndOpenRawForStandardImages", G::General, false},
      {"ImageSettingsAutosave", G::General, false},
      {kImageSettingsLocationKey, G::General, int64_t{0}},
      {kImageSettingsFolderKey, G::General, std::string()},
      {"ThumbLabelColor1", G::ThumbList, color(1.0, 0.54, 0.5)},
      {"ThumbLabelColor2", G::ThumbList, color(1.0, 0.75, 0.4)},
      {"ThumbLabelColor3", G::ThumbList, color(0.96, 0.9, 0.44)},
      {"ThumbLabelColor4", G::ThumbList, color(0.74, 0.89, 0.44)},
      {"ThumbLabelColor5", G::ThumbList, color(0.42, 0.71, 0.99)},
      {"DrawPreviewBorder", G::Preview, false},
      {"UseSamePreviewScaleForAllImages", G::PreviewScale, false},
      {"DrawPreviewDropShadow", G::Preview, false},
      {kNearestNeighbourScalingKey, G::Preview, false},
      {kPreviewBackgroundGrayKey, G::Preview, 0.0},
      {kGridTypeKey, G::Grid, int64_t{0}},
      {kGridColorKey, G::Grid, color(0, 0, 0)},
      {kGridLineSpacingKey, G::Grid, int64_t{0}},
      {kGridSubdivisionsKey, G::Grid, int64_t{0}},
      {kGridHorizontalLinesKey, G::Grid, int64_t{0}},
      {kGridVerticalLinesKey, G::Grid, int64_t{0}},
      {kShadowWarningLevelKey, G::Clipping, 0.0},
      {kShadowWarningColorKey, G::Clipping, color(0, 0, 1)},
      {kHighlightWarningLevelKey, G::Clipping, 0.0},
      {kHighlightWarningColorKey, G::Clipping, color(1, 0, 0)},
      {kSaturationWarningLevelKey, G::Clipping, 0.0},
      {kSaturationWarningColorKey, G::Clipping, color(1, 0.75, 0.18)},
      {kCMSystemKey, G::ColorManagement, int64_t{0}},
      {kCMQualityKey, G::ColorManagement, int64_t{0}},
      {kCMIntentKey, G::ColorManagement, int64_t{0}},
      {kCMBlackPointCompKey, G::ColorManagement, false},
  };
  return keys;
}

const PreferenceKey& preferenceKey(std::string_view key) {
  for (const PreferenceKey& entry : preferenceKeys())
    if (entry.key == key) return entry;
  // A name outside the table throws instead of yielding a default entry.
  throw std::out_of_range("no preference key " + std::string(key));
}

PreferenceValue readPreference(const foundation::UserDefaults& defaults, const PreferenceKey& key) {
  // Colours are handled before the object check because one value_or covers both a missing colour
  // and one that cannot be unarchived.
  if (std::holds_alternative<OverlayColor>(key.fallback))
    return unarchivedColor(defaults, key.key).value_or(std::get<OverlayColor>(key.fallback));
  if (!defaults.object(key.key)) return key.fallback;
  return std::visit(
      [&](const auto& fallback) -> PreferenceValue {
        using T = std::decay_t<decltype(fallback)>;
        if constexpr (std::is_same_v<T, bool>) return defaults.bool_for_key(key.key);
        if constexpr (std::is_same_v<T, int64_t>) return defaults.integer_for_key(key.key);
        if constexpr (std::is_same_v<T, double>) return defaults.double_for_key(key.key);
        if constexpr (std::is_same_v<T, std::string>)
          return defaults.string_for_key(key.key).value_or(fallback);
        // Reached only by the colour instantiation, which has already returned above; the lambda
        // still needs a return for that type to be complete.
        return fallback;
      },
      key.fallback);
}

void writePreference(foundation::UserDefaults& defaults, const PreferenceKey& key,
                     const PreferenceValue& value) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, OverlayColor>) {
          defaults.set(key.key, archivedColor(v.red, v.green, v.blue, v.alpha));
        } else if constexpr (std::is_same_v<T, std::string>) {
          // Removing the key instead of storing an empty string makes the next read fall back to a
          // registered default or the table's fallback. This holds for any string value, whatever
          // its key.
          if (v.empty())
            defaults.remove(key.key);
          else
            defaults.set(key.key, v);
        } else {
          defaults.set(key.key, v);
        }
      },
      value);
}
