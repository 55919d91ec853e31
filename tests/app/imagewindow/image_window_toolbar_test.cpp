/*
 * Checks which items an image window's toolbar can hold and how its arrangement passes through the
 * user defaults. The identifier lists and descriptions come first, then the filter that turns a
 * stored list into a usable one, then whole configurations written to and read from a scratch
 * preferences file. Reading falls back at two levels: a stored dictionary is mended part by part,
 * while a missing value or one that is no dictionary gives the default configuration.
 */
#include "app/imagewindow/image_window_toolbar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/user_defaults.h"
#include "tests/support/scratch_dir.h"

namespace {

using namespace image_window_toolbar;
using foundation::PlistArray;
using foundation::PlistDictionary;
using foundation::PlistValue;

TEST(ImageWindowToolbarTest, EveryOfferedItemIsDescribedAndTheDefaultsAreOffered) {
  ASSERT_EQ(allowedItemIdentifiers().size(), 17u);
  ASSERT_EQ(defaultItemIdentifiers().size(), 14u);
  for (std::string_view identifier : allowedItemIdentifiers())
    EXPECT_NE(itemDescription(identifier), nullptr) << identifier;
  // Binding the list once keeps begin() and end() in the search below on the same container,
  // whether the function returns a reference or a value.
  const auto& allowed = allowedItemIdentifiers();
  for (std::string_view identifier : defaultItemIdentifiers())
    EXPECT_NE(std::find(allowed.begin(), allowed.end(), identifier), allowed.end()) << identifier;
  EXPECT_EQ(itemDescription("QVHistogram"), nullptr);
  const ItemDescription* toggle = itemDescription(kToggleZoom);
  // Fatal, because the lines below read through the pointer.
  ASSERT_NE(toggle, nullptr);
  EXPECT_EQ(toggle->label, "100% Toggle");
  EXPECT_EQ(toggle->image, "ZoomToggleTool");
  EXPECT_EQ(toggle->tooltip, "Switch zoom between 100% and last scale size.");
  EXPECT_EQ(itemDescription(kPosition)->content, ItemContent::View);
}

TEST(ImageWindowToolbarTest, AStoredListKeepsOnlyItemsTheWindowCanShowOnce) {
  struct Case {
    const char* what;
    PlistArray stored;
    std::vector<std::string> usable;
  };
  // Order is kept, and a second copy goes unless the item is a separator, space or flexible space.
  // A nested list is not opened up: the QVRGB inside one is dropped with it. Matching is exact, so
  // a trailing space is enough to lose an item.
  const Case cases[] = {
      {"kept in order", {"QVZoomOut", "QVRGB", "NSToolbarSeparatorItem"},
       {"QVZoomOut", "QVRGB", "NSToolbarSeparatorItem"}},
      {"unknown dropped", {"QVRGB", "QVGone", "", "QVLab"}, {"QVRGB", "QVLab"}},
      {"second copy dropped", {"QVRGB", "QVXYZ", "QVRGB", "QVXYZ"}, {"QVRGB", "QVXYZ"}},
      {"separators and spaces repeat",
       {"NSToolbarSpaceItem", "NSToolbarSpaceItem", "NSToolbarSeparatorItem",
        "NSToolbarSeparatorItem", "NSToolbarFlexibleSpaceItem", "NSToolbarFlexibleSpaceItem"},
       {"NSToolbarSpaceItem", "NSToolbarSpaceItem", "NSToolbarSeparatorItem",
        "NSToolbarSeparatorItem", "NSToolbarFlexibleSpaceItem", "NSToolbarFlexibleSpaceItem"}},
      {"customise once", {"NSToolbarCustomizeToolbarItem", "NSToolbarCustomizeToolbarItem"},
       {"NSToolbarCustomizeToolbarItem"}},
      {"not strings dropped", {int64_t{7}, PlistValue(PlistArray{"QVRGB"}), "QVScale"}, {"QVScale"}},
      {"case matters", {"qvrgb", "QVRGB "}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(usableItems(c.stored), c.usable) << c.what;
}

TEST(ImageWindowToolbarTest, AFirstStartHasTheDefaultItemsAtSmallSize) {
  test_support::ScratchDir dir;
  foundation::UserDefaults defaults(dir.path() / "Preferences.plist");
  const Configuration first = readConfiguration(defaults);
  EXPECT_EQ(first, defaultConfiguration());
  EXPECT_EQ(first.sizeMode, SizeMode::Small);
  EXPECT_EQ(first.items.front(), "QVRGB");
  EXPECT_EQ(first.items.back(), "NSToolbarCustomizeToolbarItem");
  EXPECT_EQ(readoutItems(first.items), (ReadoutItems{true, false, false, false}));
}

TEST(ImageWindowToolbarTest, TheArrangementSurvivesTheNextStart) {
  test_support::ScratchDir dir;
  const auto file = dir.path() / "Preferences.plist";
  Configuration changed;
  changed.items = {"QVXYZ", "NSToolbarSpaceItem", "QVPosition", "QVScale"};
  changed.displayMode = DisplayMode::LabelOnly;
  changed.sizeMode = SizeMode::Regular;
  {
    // This object ends with the block, so the one opened below has to find the arrangement in the
    // file that synchronize() wrote.
    foundation::UserDefaults defaults(file);
    writeConfiguration(defaults, changed);
    ASSERT_TRUE(defaults.synchronize());
  }
  foundation::UserDefaults later(file);
  EXPECT_EQ(readConfiguration(later), changed);
  // QVXYZ accounts for the third flag; with neither QVRGB nor QVLab in the list the first two stay
  // false.
  EXPECT_EQ(readoutItems(changed.items), (ReadoutItems{false, false, true, true}));
  // An empty toolbar stays empty rather than coming back as the default one.
  writeConfiguration(later, Configuration{});
  EXPECT_TRUE(readConfiguration(later).items.empty());
}

TEST(ImageWindowToolbarTest, ADamagedConfigurationIsMended) {
  test_support::ScratchDir dir;
  foundation::UserDefaults defaults(dir.path() / "Preferences.plist");
  struct Case {
    const char* what;
    PlistDictionary stored;
    std::vector<std::string> items;
    DisplayMode display;
    SizeMode size;
  };
  // Each bad part is replaced on its own: display mode 9 becomes Default and size mode -1 becomes
  // Small while QVLab stays. Once a dictionary is stored, an absent or unusable item list reads as
  // an empty toolbar, not as the default items.
  const Case cases[] = {
      {"modes out of range",
       {{"TB Item Identifiers", PlistArray{"QVLab"}}, {"TB Display Mode", 9}, {"TB Size Mode", -1}},
       {"QVLab"}, DisplayMode::Default, SizeMode::Small},
      {"modes not numbers", {{"TB Display Mode", "big"}, {"TB Size Mode", PlistArray{}}}, {},
       DisplayMode::Default, SizeMode::Small},
      {"items not a list", {{"TB Item Identifiers", "QVRGB"}, {"TB Display Mode", 2}}, {},
       DisplayMode::IconOnly, SizeMode::Small},
  };
  for (const Case& c : cases) {
    // Replaces the previous row's dictionary under the same key, so an entry missing from this row
    // is truly absent.
    defaults.set(kConfigurationKey, c.stored);
    const Configuration read = readConfiguration(defaults);
    EXPECT_EQ(read.items, c.items) << c.what;
    EXPECT_EQ(read.displayMode, c.display) << c.what;
    EXPECT_EQ(read.sizeMode, c.size) << c.what;
  }
  // A stored value that is not a configuration at all counts as none.
  defaults.set(kConfigurationKey, "QVRGB");
  EXPECT_EQ(readConfiguration(defaults), defaultConfiguration());
}

}  // namespace
