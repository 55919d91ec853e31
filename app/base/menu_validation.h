#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// Tags of the menu items whose title, check mark or enabled state follows the application.
namespace menu_tags {
// Items that need an open image (the application's own commands).
inline constexpr int32_t kNeedsImage = 501;
inline constexpr int32_t kNeedsImageToo = 502;
inline constexpr int32_t kOpenForEditing = 1013;
inline constexpr int32_t kSendOpenedToBatch = 1014;
inline constexpr int32_t kLanczosScaling = 4081;
inline constexpr int32_t kNearestNeighbourScaling = 4082;

// The image window's items.
inline constexpr int32_t kToggleThumbnails = 401;
inline constexpr int32_t kActualSize = 402;
inline constexpr int32_t kHighlightWarning = 408;
inline constexpr int32_t kShadowWarning = 409;
inline constexpr int32_t kSaturationWarning = 410;
inline constexpr int32_t kAlignmentGrid = 411;
inline constexpr int32_t kScaleToFit = 412;
inline constexpr int32_t kFullScreen = 413;
inline constexpr int32_t kStatusBar = 414;
inline constexpr int32_t kFirstStripItem = 601;
inline constexpr int32_t kLastStripItem = 606;
// Reverting needs settings saved before and an edit since; saving is never held back.
inline constexpr int32_t kRevertImageSettings = 1011;
inline constexpr int32_t kDNGColorDefault = 1012;
inline constexpr int32_t kStandardImageOnly = 1015;
inline constexpr int32_t kSupportsOverwrite = 1016;
inline constexpr int32_t kFirstCursorTool = 4071;  // to 4076 for tools 0 to 5
inline constexpr int32_t kLastCursorTool = 4076;
}  // namespace menu_tags

// What validation does to one menu item: unset title and check mark leave the item's own.
struct MenuItemState {
  bool enabled = true;
  std::optional<std::string> title;
  std::optional<bool> checked;
  bool operator==(const MenuItemState&) const = default;
};

// The application's commands that no window owns.
struct AppMenuState {
  bool hasCurrentDocument = false;
  bool sendOpenEventsToBatch = false;
  bool nearestNeighbourScaling = false;
};
MenuItemState validateAppMenuItem(int32_t tag, const AppMenuState& state);

// The current image, as the image window's items ask about it.
struct CurrentImageState {
  bool hasImageSettings = false;
  bool isEdited = false;
  bool isDNG = false;
  bool isRAW = true;
  bool supportsOverwrite = false;
};

// The image window's state its menu items show.
struct WindowMenuState {
  std::optional<CurrentImageState> current;
  bool thumbnailsHidden = false;
  float scale = 1.0f;
  float lastScale = -1.0f;
  bool scaleToFitMode = false;
  bool fullScreen = false;
  bool statusBarHidden = false;
  bool shadowWarning = false;
  bool highlightWarning = false;
  bool saturationWarning = false;
  bool gridShown = false;
  int32_t cursorTool = 0;
  // The thumbnail strip's answer for its navigation items.
  std::function<bool(int32_t tag)> stripValidates;
};
MenuItemState validateWindowMenuItem(int32_t tag, const WindowMenuState& state);
