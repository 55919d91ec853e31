/*
 * Checks the application menu's commands and state against preferences in a scratch file. Setting
 * the preview scaling writes a preference and posts a notification when the value changes, and the
 * menu state is then read back from the same preferences.
 */
#include "app/imagewindow/application_commands.h"

#include <gtest/gtest.h>

#include "app/launch/app_startup.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "tests/support/scratch_dir.h"

namespace {

class ApplicationCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    defaults_.register_defaults(registeredPreferenceDefaults());
    // The notification centre is shared by the whole process and the callback captures this, so
    // TearDown() must remove the observer before the fixture is destroyed.
    observer_ = foundation::NotificationCenter::default_center().add_observer(
        kPreviewOptionsChangedNotification, nullptr,
        [this](const foundation::Notification&) { ++posted_; });
  }
  void TearDown() override {
    foundation::NotificationCenter::default_center().remove_observer(observer_);
  }

  test_support::ScratchDir scratch_;
  foundation::UserDefaults defaults_{scratch_ / "defaults.plist"};
  foundation::NotificationCenter::ObserverId observer_{};
  int posted_ = 0;
};

TEST_F(ApplicationCommandsTest, ChoosingTheScalingInUsePostsNothing) {
  setPreviewScaling(defaults_, false);
  EXPECT_EQ(posted_, 0);
  EXPECT_FALSE(appMenuState(defaults_, false).nearestNeighbourScaling);

  setPreviewScaling(defaults_, true);
  EXPECT_EQ(posted_, 1);
  EXPECT_TRUE(defaults_.bool_for_key("UseNearestNeighborPreviewScaling"));
  // Repeating the choice leaves the count at 1, so observers are not told of a change that did not
  // happen.
  setPreviewScaling(defaults_, true);
  EXPECT_EQ(posted_, 1);

  setPreviewScaling(defaults_, false);
  EXPECT_EQ(posted_, 2);
  EXPECT_FALSE(defaults_.bool_for_key("UseNearestNeighborPreviewScaling"));
}

TEST_F(ApplicationCommandsTest, TheMenuStateReadsThePreferences) {
  // The document flag comes from the argument, not from the preferences.
  EXPECT_EQ(appMenuState(defaults_, true).hasCurrentDocument, true);
  EXPECT_FALSE(appMenuState(defaults_, false).sendOpenEventsToBatch);
  defaults_.set("SendOpenEventsToBatch", true);
  defaults_.set("UseNearestNeighborPreviewScaling", true);
  const AppMenuState state = appMenuState(defaults_, false);
  EXPECT_TRUE(state.sendOpenEventsToBatch);
  EXPECT_TRUE(state.nearestNeighbourScaling);
  EXPECT_FALSE(state.hasCurrentDocument);
}

}  // namespace
