/*
 * Checks a menu item that shows and hides a panel, and keeps three things in step: the visibility
 * sent to one callback, the title sent to another, and a stored preference. The fixture records
 * both callbacks in members, so a test compares the last value received with what the preferences
 * hold.
 */
#include "app/base/panel_menu_item.h"

#include <gtest/gtest.h>

#include <optional>

#include "app/launch/app_startup.h"
#include "tests/support/scratch_dir.h"

namespace {

class PanelMenuItemTest : public ::testing::Test {
 protected:
  void SetUp() override { defaults_.register_defaults(registeredPreferenceDefaults()); }
  PanelMenuItem makeItem() {
    return PanelMenuItem(defaults_, {"infoPanelIsOpen", "Show Info", "Hide Info"},
                         {[this](bool visible) { visible_ = visible; },
                          [this](const std::string& title) { menuTitle_ = title; }});
  }

  // Declared before defaults_, whose path is built from it; members are destroyed in reverse, so
  // the folder outlives the preferences.
  test_support::ScratchDir scratch_;
  foundation::UserDefaults defaults_{scratch_ / "defaults.plist"};
  std::optional<bool> visible_;
  std::string menuTitle_;
};

TEST_F(PanelMenuItemTest, ToggleFollowsTheTitleAndRemembersTheState) {
  PanelMenuItem item = makeItem();
  EXPECT_EQ(menuTitle_, "Show Info");
  EXPECT_FALSE(item.openAtLastQuit());
  // Making the item sends a title but no visibility, so the optional is still empty.
  EXPECT_FALSE(visible_.has_value());

  item.toggle();
  EXPECT_EQ(visible_, true);
  EXPECT_EQ(menuTitle_, "Hide Info");
  EXPECT_TRUE(defaults_.bool_for_key("infoPanelIsOpen"));

  item.toggle();
  EXPECT_EQ(visible_, false);
  EXPECT_EQ(item.title(), "Show Info");
  EXPECT_EQ(menuTitle_, "Show Info");
  EXPECT_FALSE(defaults_.bool_for_key("infoPanelIsOpen"));
}

TEST_F(PanelMenuItemTest, ClosingThePanelRetitlesTheItem) {
  defaults_.set("infoPanelIsOpen", true);
  PanelMenuItem item = makeItem();
  ASSERT_TRUE(item.openAtLastQuit());
  item.show();
  EXPECT_EQ(visible_, true);
  EXPECT_EQ(menuTitle_, "Hide Info");

  // Emptied so that a repeated call with false would show up below.
  visible_.reset();
  item.panelClosed();
  EXPECT_FALSE(visible_.has_value());  // already closed by its own window
  EXPECT_EQ(menuTitle_, "Show Info");
  EXPECT_FALSE(defaults_.bool_for_key("infoPanelIsOpen"));
  // The next choice of the item shows the panel again.
  item.toggle();
  EXPECT_EQ(visible_, true);
}

}  // namespace
