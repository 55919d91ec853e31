#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/imagewindow/readout_items.h"
#include "platform/foundation/property_list.h"

namespace foundation {
class UserDefaults;
}

// The image window's toolbar: the items it can carry, the set a first start shows, and the
// user's arrangement kept in the preferences.
namespace image_window_toolbar {

inline constexpr std::string_view kToolbarIdentifier = "imageWindowToolbar";
inline constexpr std::string_view kConfigurationKey = "NSToolbar Configuration imageWindowToolbar";
// Members of the stored configuration.
inline constexpr std::string_view kItemIdentifiersKey = "TB Item Identifiers";
inline constexpr std::string_view kDisplayModeKey = "TB Display Mode";
inline constexpr std::string_view kSizeModeKey = "TB Size Mode";

inline constexpr std::string_view kRGB = "QVRGB";
inline constexpr std::string_view kLab = "QVLab";
inline constexpr std::string_view kXYZ = "QVXYZ";
inline constexpr std::string_view kPosition = "QVPosition";
inline constexpr std::string_view kCursorTools = "QVCursorTools";
inline constexpr std::string_view kClipWarnings = "QVClipWarnings";
inline constexpr std::string_view kZoomIn = "QVZoomIn";
inline constexpr std::string_view kZoomOut = "QVZoomOut";
inline constexpr std::string_view kToggleZoom = "QVToggleZoom";
inline constexpr std::string_view kScale = "QVScale";
inline constexpr std::string_view kScaleToFit = "QVScaleToFit";
inline constexpr std::string_view kRotateLeft = "QVRotateL";
inline constexpr std::string_view kRotateRight = "QVRotateR";
// The standard items every toolbar may carry.
inline constexpr std::string_view kSeparator = "NSToolbarSeparatorItem";
inline constexpr std::string_view kSpace = "NSToolbarSpaceItem";
inline constexpr std::string_view kFlexibleSpace = "NSToolbarFlexibleSpaceItem";
inline constexpr std::string_view kCustomize = "NSToolbarCustomizeToolbarItem";

// What an item shows: a view of the window (readouts, segmented controls, the scale field),
// a named image that runs a command, or one of the standard items.
enum class ItemContent { View, Image, Standard };

struct ItemDescription {
  std::string_view identifier;
  std::string_view label;  // also the palette label
  ItemContent content = ItemContent::Standard;
  std::string_view image;  // the image resource's name of an image item
  std::string_view tooltip;
};

// The description of an item; nullptr for an identifier the window does not offer.
const ItemDescription* itemDescription(std::string_view identifier);

// The items the customisation offers, in its order, and the items of a first start.
const std::vector<std::string_view>& allowedItemIdentifiers();
const std::vector<std::string_view>& defaultItemIdentifiers();

// Separators and spaces may appear any number of times; every other item at most once.
bool isRepeatable(std::string_view identifier);
// Whether `identifier` is an item that may join `items`: a repeatable one, or one not there yet.
bool canAppend(const std::vector<std::string>& items, std::string_view identifier);

// Values as the system stores them.
enum class DisplayMode { Default = 0, IconAndLabel = 1, IconOnly = 2, LabelOnly = 3 };
enum class SizeMode { Default = 0, Regular = 1, Small = 2 };

struct Configuration {
  std::vector<std::string> items;
  DisplayMode displayMode = DisplayMode::Default;
  SizeMode sizeMode = SizeMode::Small;
  bool operator==(const Configuration&) const = default;
};

// The default items at small size.
Configuration defaultConfiguration();

// The items of a stored list the window can show: identifiers it does not offer and second
// copies of an item that appears once are dropped, as are members that are not strings.
std::vector<std::string> usableItems(const foundation::PlistArray& stored);

// The stored configuration; the default one when none is stored. A mode out of range reads as
// a first start has it.
Configuration readConfiguration(const foundation::UserDefaults& defaults);
void writeConfiguration(foundation::UserDefaults& defaults, const Configuration& configuration);

// Which pixel readouts the items carry; the preview fills only those.
using ::ReadoutItems;
ReadoutItems readoutItems(const std::vector<std::string>& items);

}  // namespace image_window_toolbar
