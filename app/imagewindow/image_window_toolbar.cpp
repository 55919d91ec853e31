/*
 * Keeps one fixed table of toolbar items and turns the arrangement stored in the preferences into
 * one the window can show. Looking an identifier up in the table decides whether it is known, the
 * append rule builds on that lookup, and reading passes a stored list through the rule one member
 * at a time. Writing uses the same three keys and integer modes that reading expects. Apart from
 * two lists built on first use, nothing is kept between calls.
 */
#include "app/imagewindow/image_window_toolbar.h"

#include <algorithm>
#include <array>

#include "platform/foundation/user_defaults.h"

namespace image_window_toolbar {
namespace {

// The row order is also the order allowedItemIdentifiers() returns. The count must match the rows:
// too many do not compile, while too few leave rows with an empty identifier at the end, which
// would then be offered as items.
constexpr std::array<ItemDescription, 17> kItems = {{
    {kRGB, "RGB Pixel Value", ItemContent::View, "", "RGB pixel value under cursor"},
    {kLab, "Lab Pixel Value", ItemContent::View, "", "Lab pixel value under cursor"},
    {kXYZ, "XYZ Pixel Value", ItemContent::View, "", "XYZ pixel value under cursor"},
    {kPosition, "Cursor Position", ItemContent::View, "", "X,Y position of cursor"},
    {kCursorTools, "Cursor Tools", ItemContent::View, "", ""},
    {kClipWarnings, "Clip Warnings", ItemContent::View, "", ""},
    {kZoomIn, "Zoom In", ItemContent::Image, "ZoomInTool", "Zoom image in"},
    {kZoomOut, "Zoom Out", ItemContent::Image, "ZoomOutTool", "Zoom image out"},
    {kToggleZoom, "100% Toggle", ItemContent::Image, "ZoomToggleTool",
     "Switch zoom between 100% and last scale size."},
    {kScale, "Scale", ItemContent::View, "", "Scale image to percentage of original size"},
    {kScaleToFit, "Scale To Fit", ItemContent::Image, "ScaleToFitTool", "Scale image to fit window"},
    {kRotateLeft, "Rotate Left", ItemContent::Image, "RotateLeftTool",
     "Rotate image left 90 degrees"},
    {kRotateRight, "Rotate Right", ItemContent::Image, "RotateRightTool",
     "Rotate image right 90 degrees"},
    {kSeparator, "Separator", ItemContent::Standard, "", ""},
    {kSpace, "Space", ItemContent::Standard, "", ""},
    {kFlexibleSpace, "Flexible Space", ItemContent::Standard, "", ""},
    {kCustomize, "Customize", ItemContent::Standard, "", "Customize Toolbar"},
}};

// Relies on the modes being numbered from 0 to `last` without gaps. With `last` LabelOnly (3), a
// stored 3 gives LabelOnly, while 4, -1, a missing member or one without an integer value gives
// `fallback`.
template <typename Mode>
Mode modeOf(const foundation::PlistValue* stored, Mode last, Mode fallback) {
  const auto value = stored ? stored->to_integer() : std::nullopt;
  // The range is checked before the cast, so a number outside the enum never becomes a mode.
  if (!value || *value < 0 || *value > static_cast<int64_t>(last)) return fallback;
  return static_cast<Mode>(*value);
}

}  // namespace

const ItemDescription* itemDescription(std::string_view identifier) {
  const auto found = std::find_if(kItems.begin(), kItems.end(), [identifier](const auto& item) {
    return item.identifier == identifier;
  });
  // The pointer leads into the constant table, so it stays valid for the whole run and the caller
  // must not free it.
  return found == kItems.end() ? nullptr : &*found;
}

const std::vector<std::string_view>& allowedItemIdentifiers() {
  static const std::vector<std::string_view> allowed = [] {
    std::vector<std::string_view> identifiers;
    for (const ItemDescription& item : kItems) identifiers.push_back(item.identifier);
    return identifiers;
  }();
  return allowed;
}

const std::vector<std::string_view>& defaultItemIdentifiers() {
  // The separator stands here four times, which works because it is repeatable; any other item
  // listed twice would break the rule canAppend() keeps.
  static const std::vector<std::string_view> defaults = {
      kRGB,       kSeparator, kCursorTools, kClipWarnings, kSeparator,     kRotateLeft, kRotateRight,
      kSeparator, kZoomIn,    kZoomOut,     kToggleZoom,   kSeparator, kFlexibleSpace, kCustomize};
  return defaults;
}

bool isRepeatable(std::string_view identifier) {
  return identifier == kSeparator || identifier == kSpace || identifier == kFlexibleSpace;
}

bool canAppend(const std::vector<std::string>& items, std::string_view identifier) {
  // Unknown identifiers are turned away first, so a repeatable or absent one still has to be in
  // the table.
  if (!itemDescription(identifier)) return false;
  return isRepeatable(identifier) || std::find(items.begin(), items.end(), identifier) == items.end();
}

Configuration defaultConfiguration() {
  Configuration configuration;
  for (std::string_view identifier : defaultItemIdentifiers())
    configuration.items.emplace_back(identifier);
  return configuration;
}

std::vector<std::string> usableItems(const foundation::PlistArray& stored) {
  std::vector<std::string> items;
  for (const foundation::PlistValue& member : stored) {
    const std::string* identifier = member.as_string();
    // Each member is tested against the list built so far, so the first copy wins and the order is
    // kept: zoom in, 5, zoom in, space, space becomes zoom in, space, space.
    if (identifier && canAppend(items, *identifier)) items.push_back(*identifier);
  }
  return items;
}

Configuration readConfiguration(const foundation::UserDefaults& defaults) {
  const auto stored = defaults.dictionary_for_key(kConfigurationKey);
  if (!stored) return defaultConfiguration();
  const foundation::PlistValue whole(*stored);
  // From here on a dictionary exists, so a missing or mistyped item list leaves the items empty
  // instead of bringing back the default ones.
  Configuration configuration;
  if (const foundation::PlistValue* items = whole.find(kItemIdentifiersKey);
      items && items->as_array())
    configuration.items = usableItems(*items->as_array());
  configuration.displayMode =
      modeOf(whole.find(kDisplayModeKey), DisplayMode::LabelOnly, DisplayMode::Default);
  configuration.sizeMode = modeOf(whole.find(kSizeModeKey), SizeMode::Small, SizeMode::Small);
  return configuration;
}

void writeConfiguration(foundation::UserDefaults& defaults, const Configuration& configuration) {
  foundation::PlistArray items(configuration.items.begin(), configuration.items.end());
  // Built anew from three members; nothing is merged in from the dictionary stored before.
  foundation::PlistDictionary stored;
  stored.emplace(kItemIdentifiersKey, std::move(items));
  stored.emplace(kDisplayModeKey, static_cast<int64_t>(configuration.displayMode));
  stored.emplace(kSizeModeKey, static_cast<int64_t>(configuration.sizeMode));
  defaults.set(kConfigurationKey, std::move(stored));
}

ReadoutItems readoutItems(const std::vector<std::string>& items) {
  const auto has = [&items](std::string_view identifier) {
    return std::find(items.begin(), items.end(), identifier) != items.end();
  };
  // Filled by position: the order must follow the members of ReadoutItems, and since all are bool
  // a swap would still compile.
  return {has(kRGB), has(kLab), has(kXYZ), has(kPosition)};
}

}  // namespace image_window_toolbar
