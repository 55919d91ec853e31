/*
 * Applies one edit at a time to a short toolbar and compares the whole item list afterwards, so a
 * wrong position or a lost item shows up alike. Each edit goes through a ToolbarCustomization
 * built from a Configuration, and the result is read back from configuration(). The second test
 * checks that restoring the items leaves the display and size modes alone.
 */
#include "app/imagewindow/toolbar_customization.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using image_window_toolbar::Configuration;
using Items = std::vector<std::string>;

ToolbarCustomization editing(Items items) {
  Configuration start;
  start.items = std::move(items);
  return ToolbarCustomization(start);
}

TEST(ToolbarCustomizationTest, EditsFollowTheirPositions) {
  struct Case {
    const char* what;
    std::function<void(ToolbarCustomization&)> edit;
    Items after;
  };
  // Positions count from 0. A move's target is the index in the finished list: move(0, 2) takes
  // QVRGB out, leaving two items, and puts it back at index 2, the end.
  const Case cases[] = {
      {"add at the front", [](auto& c) { EXPECT_TRUE(c.add("QVLab", 0)); },
       {"QVLab", "QVRGB", "QVZoomIn", "QVZoomOut"}},
      {"add past the end appends", [](auto& c) { EXPECT_TRUE(c.add("QVXYZ", 99)); },
       {"QVRGB", "QVZoomIn", "QVZoomOut", "QVXYZ"}},
      {"a second copy is refused", [](auto& c) { EXPECT_FALSE(c.add("QVZoomOut", 0)); },
       {"QVRGB", "QVZoomIn", "QVZoomOut"}},
      {"an unknown item is refused", [](auto& c) { EXPECT_FALSE(c.add("QVGone", 0)); },
       {"QVRGB", "QVZoomIn", "QVZoomOut"}},
      {"separators repeat",
       [](auto& c) {
         // The first separator shifts the zoom items by one, so index 3 then lies between QVZoomIn
         // and QVZoomOut.
         EXPECT_TRUE(c.add("NSToolbarSeparatorItem", 1));
         EXPECT_TRUE(c.add("NSToolbarSeparatorItem", 3));
       },
       {"QVRGB", "NSToolbarSeparatorItem", "QVZoomIn", "NSToolbarSeparatorItem", "QVZoomOut"}},
      {"remove", [](auto& c) { c.remove(1); }, {"QVRGB", "QVZoomOut"}},
      {"remove out of range", [](auto& c) { c.remove(3); }, {"QVRGB", "QVZoomIn", "QVZoomOut"}},
      {"removed items can come back",
       [](auto& c) {
         // Two items are left after the removal, so index 2 appends.
         c.remove(0);
         EXPECT_TRUE(c.add("QVRGB", 2));
       },
       {"QVZoomIn", "QVZoomOut", "QVRGB"}},
      {"move forward", [](auto& c) { c.move(0, 2); }, {"QVZoomIn", "QVZoomOut", "QVRGB"}},
      {"move back", [](auto& c) { c.move(2, 0); }, {"QVZoomOut", "QVRGB", "QVZoomIn"}},
      {"move past the end", [](auto& c) { c.move(0, 10); }, {"QVZoomIn", "QVZoomOut", "QVRGB"}},
      {"move from nowhere", [](auto& c) { c.move(5, 0); }, {"QVRGB", "QVZoomIn", "QVZoomOut"}},
  };
  for (const Case& c : cases) {
    // Every case gets a fresh list, so no edit builds on another.
    ToolbarCustomization customization = editing({"QVRGB", "QVZoomIn", "QVZoomOut"});
    c.edit(customization);
    EXPECT_EQ(customization.configuration().items, c.after) << c.what;
  }
}

TEST(ToolbarCustomizationTest, RestoringTheDefaultsKeepsTheModes) {
  // Starting empty leaves QVCursorTools free to add; once the defaults are back, a second copy is
  // refused.
  ToolbarCustomization customization = editing({});
  customization.setDisplayMode(image_window_toolbar::DisplayMode::IconOnly);
  customization.setSizeMode(image_window_toolbar::SizeMode::Regular);
  EXPECT_TRUE(customization.canAdd("QVCursorTools"));
  customization.restoreDefaultItems();
  EXPECT_EQ(customization.configuration().items, image_window_toolbar::defaultConfiguration().items);
  EXPECT_EQ(customization.configuration().displayMode, image_window_toolbar::DisplayMode::IconOnly);
  EXPECT_EQ(customization.configuration().sizeMode, image_window_toolbar::SizeMode::Regular);
  EXPECT_FALSE(customization.canAdd("QVCursorTools"));
}

}  // namespace
