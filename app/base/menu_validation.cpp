/*
 * Turns a menu item's tag and a snapshot of application or window state into the item's enabled
 * flag, title and check mark. Each validator switches on the tag and answers through small
 * builders that set one of the three and leave the others at their defaults. A tag with no case
 * gets a default MenuItemState, which is enabled and keeps the item's own title and mark.
 */
#include "app/base/menu_validation.h"

#include <cmath>
#include <cstdio>

namespace {

MenuItemState enabledWhen(bool enabled) { return {enabled, std::nullopt, std::nullopt}; }
MenuItemState titled(std::string title) { return {true, std::move(title), std::nullopt}; }
MenuItemState checkedWhen(bool on) { return {true, std::nullopt, on}; }

// The scale must be exactly 1 for the item to offer the way back to the last size; at 0.999 it
// still reads "Actual Size". A lastScale that is zero, negative or NaN, such as the initial -1,
// stands for fit. Otherwise the percentage is rounded to the nearest whole number: 0.667 gives
// 66.7, and the title shows 67%.
std::string actualSizeTitle(const WindowMenuState& state) {
  if (state.scale != 1.0f) return "Actual Size (100%)";
  if (!(state.lastScale > 0.0f)) return "Last Size (To Fit)";
  char title[48];
  std::snprintf(title, sizeof title, "Last Size (%d%%)",
                static_cast<int>(std::floor(double(state.lastScale) * 100.0 + 0.5)));
  return title;
}

}  // namespace

MenuItemState validateAppMenuItem(int32_t tag, const AppMenuState& state) {
  using namespace menu_tags;
  switch (tag) {
    case kNeedsImage:
    case kNeedsImageToo:
      return enabledWhen(state.hasCurrentDocument);
    case kOpenForEditing:
      return checkedWhen(!state.sendOpenEventsToBatch);
    case kSendOpenedToBatch:
      return checkedWhen(state.sendOpenEventsToBatch);
    case kLanczosScaling:
      return checkedWhen(!state.nearestNeighbourScaling);
    case kNearestNeighbourScaling:
      return checkedWhen(state.nearestNeighbourScaling);
    default:
      return {};
  }
}

MenuItemState validateWindowMenuItem(int32_t tag, const WindowMenuState& state) {
  using namespace menu_tags;
  const auto& current = state.current;
  // With no stripValidates set the items are disabled, since calling an empty std::function would
  // throw.
  if (tag >= kFirstStripItem && tag <= kLastStripItem)
    return enabledWhen(state.stripValidates && state.stripValidates(tag));
  // The tag's offset in the range is the tool number: 4073 - 4071 checks the item when tool 2 is
  // active.
  if (tag >= kFirstCursorTool && tag <= kLastCursorTool)
    return checkedWhen(state.cursorTool == tag - kFirstCursorTool);
  switch (tag) {
    case kToggleThumbnails:
      return titled(state.thumbnailsHidden
                        ? "Show Thumbnails"
                        : "Hide Thumbnails, drag upper thumbnail border to resize thumbnails");
    case kActualSize:
      return titled(actualSizeTitle(state));
    case menu_tags::kScaleToFit:
      return checkedWhen(state.scaleToFitMode);
    case kFullScreen:
      return titled(state.fullScreen ? "Exit Full Screen" : "Enter Full Screen");
    case kStatusBar:
      return titled(state.statusBarHidden ? "Show Status Bar" : "Hide Status Bar");
    // Testing `current` first keeps the empty optional from being dereferenced, and disables the
    // items about an image while there is none.
    case kRevertImageSettings:
      return enabledWhen(current && current->hasImageSettings && current->isEdited);
    case kDNGColorDefault:
      return enabledWhen(current && current->isDNG);
    case kStandardImageOnly:
      return enabledWhen(current && !current->isRAW);
    case kSupportsOverwrite:
      return enabledWhen(current && current->supportsOverwrite);
    case kHighlightWarning:
      return checkedWhen(state.highlightWarning);
    case kShadowWarning:
      return checkedWhen(state.shadowWarning);
    case kSaturationWarning:
      return checkedWhen(state.saturationWarning);
    case kAlignmentGrid:
      return titled(state.gridShown ? "Hide Grid Lines" : "Show Grid Lines");
    default:
      return {};
  }
}
