// The preferences window's core: the snapshot taken on opening, the live keys with their
// notifications, the General keys written only by Save, Cancel's restoring, the clamps, the
// image-settings folder and the question on closing an edited window.
#include "app/preferences/preferences_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/launch/app_startup.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "tests/app/scripted_prompt.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// Each test starts with the window already open on a store that holds registered values only.
// Changes to the store are read back through defaults_, and the names of posted notifications
// collect in posted_ in the order they arrive.
class PreferencesControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registered values answer when nothing is stored. Keys left out here and not stored give no
    // object at all, which later tests use to tell whether a control has written.
    defaults_.register_defaults({{"PreviewCacheSize2", 999},
                                 {"ShowOpenDialogOnLaunch", true},
                                 {"GridType", 1},
                                 {"GridLineSpacing", 16},
                                 {"HighlightWarningLevel", 99.8}});
    auto& center = foundation::NotificationCenter::default_center();
    // The observers are in place before the window opens, so a notification posted by opening
    // would be recorded too.
    for (const std::string_view name : kAllPreferenceNotifications) {
      observers_.push_back(center.add_observer(
          std::string(name), nullptr,
          [this](const foundation::Notification& posted) { posted_.push_back(posted.name); }));
    }
    prefs_.showWindow();
  }
  void TearDown() override {
    // The notification center is shared by the whole process and the callbacks hold this fixture's
    // address. Left registered, they would write into a destroyed object during a later test.
    for (const auto id : observers_)
      foundation::NotificationCenter::default_center().remove_observer(id);
  }
  std::optional<OverlayColor> storedColor(std::string_view key) const {
    return unarchivedColor(defaults_, key);
  }

  test_support::ScratchDir dir_;
  // The order of these members matters: the plist path needs dir_, and prefs_ is given the
  // addresses of defaults_ and prompt_ and a callback that uses the two folder members. So prefs_
  // comes after them and is destroyed before them.
  foundation::UserDefaults defaults_{dir_ / "Preferences.plist"};
  app_test::ScriptedPrompt prompt_;
  std::vector<std::optional<fs::path>> folderAnswers_;
  int folderPanels_ = 0;
  // Stands in for the folder panel. It counts each showing and hands out the prepared answers from
  // the front; with none left it returns nullopt, which is a cancelled panel.
  QVPreferencesController prefs_{{&defaults_, &prompt_, [this]() -> std::optional<fs::path> {
                                    ++folderPanels_;
                                    if (folderAnswers_.empty()) return std::nullopt;
                                    auto answer = folderAnswers_.front();
                                    folderAnswers_.erase(folderAnswers_.begin());
                                    return answer;
                                  }}};
  std::vector<uint64_t> observers_;
  std::vector<std::string> posted_;
};

TEST_F(PreferencesControllerTest, OpeningShowsStoredRegisteredOrFallbackValues) {
  // SetUp has already opened the window, so it is closed first; the values set below are then
  // picked up by a new opening.
  prefs_.doCancel();
  defaults_.set("GridType", 0);
  // A stored value that cannot be read as a colour must not be shown; the fallback blue checked
  // below takes its place.
  defaults_.set("ShadowWarningColor", "not a colour");
  prefs_.showWindow();
  EXPECT_TRUE(prefs_.isCurrentlyOpen());
  EXPECT_FALSE(prefs_.edited());
  EXPECT_EQ(prefs_.shownInteger("PreviewCacheSize2"), 999);  // registered
  EXPECT_TRUE(prefs_.shownBool("ShowOpenDialogOnLaunch"));   // registered
  EXPECT_EQ(prefs_.shownInteger("SavedUndoLevels"), 0);      // fallback
  EXPECT_EQ(prefs_.shownInteger(kGridTypeKey), 0);           // stored
  // The page shown follows the stored 0 and not the registered 1, so a stored value wins over a
  // registered one.
  EXPECT_EQ(prefs_.gridPage(), 0);
  EXPECT_EQ(std::get<OverlayColor>(prefs_.shown("ThumbLabelColor2")),
            (OverlayColor{1.0, 0.75, 0.4, 1.0}));
  EXPECT_EQ(std::get<OverlayColor>(prefs_.shown("ShadowWarningColor")), (OverlayColor{0, 0, 1, 1}));
  EXPECT_EQ(std::get<std::string>(prefs_.shown(kImageSettingsFolderKey)), "");
  EXPECT_FALSE(prefs_.imageSettingsFolderEnabled());
}

TEST_F(PreferencesControllerTest, LiveControlsWriteAtOnceAndGeneralOnesOnlyOnSave) {
  struct Case {
    std::function<void(QVPreferencesController&)> act;
    const char* key;
    const char* notification;  // none for the preview scale
  };
  const OverlayColor green{0, 1, 0, 1};
  // Each case uses a key of its own that is neither registered nor stored. The check before act
  // can then prove that the value came from this case, so a new case must not reuse a key.
  const Case cases[] = {
      {[&](auto& p) { p.doLiveChange("ThumbLabelColor3", green); }, "ThumbLabelColor3",
       "ThumbListOptionsChangedNotification"},
      {[](auto& p) { p.doLiveChange("DrawPreviewBorder", true); }, "DrawPreviewBorder",
       "PreviewOptionsChangedNotification"},
      {[](auto& p) { p.doLiveChange("UseSamePreviewScaleForAllImages", true); },
       "UseSamePreviewScaleForAllImages", nullptr},
      {[](auto& p) { p.doPreviewBackgroundChange(50); }, "PreviewBackgroundGray",
       "PreviewOptionsChangedNotification"},
      {[&](auto& p) { p.doLiveChange("GridColor", green); }, "GridColor",
       "GridOptionsChangedNotification"},
      {[](auto& p) { p.doGridNumberChange(kGridHorizontalLinesKey, 4); }, "GridHorizLines",
       "GridOptionsChangedNotification"},
      {[](auto& p) { p.doWarningLevelChange(kShadowWarningLevelKey, 2); }, "ShadowWarningLevel",
       "ClippingWarningsChangedNotification"},
      {[](auto& p) { p.doColorManagementChange(1, 4, 3, false); }, "KWv3_GlobalCMIntent",
       "GlobalCMOptionsChangedNotification"},
  };
  for (const Case& c : cases) {
    posted_.clear();
    ASSERT_FALSE(defaults_.object(c.key)) << c.key;
    c.act(prefs_);
    EXPECT_TRUE(defaults_.object(c.key)) << c.key;
    // Comparing the whole list also catches a second or a foreign notification, and for the
    // preview scale any notification at all.
    EXPECT_EQ(posted_, c.notification ? std::vector<std::string>{c.notification}
                                      : std::vector<std::string>{})
        << c.key;
    EXPECT_TRUE(prefs_.edited());
  }
  EXPECT_EQ(storedColor("GridColor"), green);
  // The control works in percent while the store holds a fraction: 50 is written as 0.5.
  EXPECT_DOUBLE_EQ(defaults_.double_for_key("PreviewBackgroundGray"), 0.5);
  // The first argument of doColorManagementChange lands here. The call writes this key as well as
  // the intent, yet the case above allows just one notification.
  EXPECT_EQ(defaults_.integer_for_key("KWv3_GlobalCMSystem"), 1);
  EXPECT_FALSE(defaults_.bool_for_key("KWv3_GlobalCMBlackPointComp"));

  posted_.clear();
  prefs_.doGeneralChange("EnableAdvancedOptions", true);
  prefs_.doGeneralChange("SavedUndoLevels", int64_t{20});
  prefs_.doGeneralChange("Use16bitPixelLabels", true);
  prefs_.doGeneralChange("Use16bitPixelLabels", false);  // back to what it was
  // General changes wait inside the controller until Save, so neither the store nor the observers
  // have seen them yet.
  EXPECT_FALSE(defaults_.object("EnableAdvancedOptions"));
  EXPECT_TRUE(posted_.empty());
  prefs_.doSavePreferences();
  EXPECT_TRUE(defaults_.bool_for_key("EnableAdvancedOptions"));
  EXPECT_EQ(defaults_.integer_for_key("SavedUndoLevels"), 20);
  // Save writes only what differs from the opening state. This key was switched on and off again,
  // so it stays absent from the store.
  EXPECT_FALSE(defaults_.object("Use16bitPixelLabels"));
  // Two changed General keys still give one notification, posted by Save.
  EXPECT_EQ(posted_, std::vector<std::string>{"GeneralOptionsChangedNotification"});
  EXPECT_FALSE(prefs_.isCurrentlyOpen());

  // Reopened: a fresh snapshot of what is stored; Save without a General change posts nothing.
  prefs_.showWindow();
  EXPECT_TRUE(prefs_.shownBool("EnableAdvancedOptions"));
  posted_.clear();
  // The live change posts its own notification at once. It is cleared away so that the check after
  // Save sees only what Save itself posts.
  prefs_.doLiveChange("DrawPreviewDropShadow", false);
  posted_.clear();
  prefs_.doSavePreferences();
  EXPECT_TRUE(posted_.empty());
  EXPECT_FALSE(prefs_.isCurrentlyOpen());
}

// Covers two live edits and one pending General edit. Cancel must undo the values already written
// and drop the one that was not, and it posts the full list in the order of the array, whichever
// keys were touched.
TEST_F(PreferencesControllerTest, CancelPutsEveryKeyBackAndPostsAllSix) {
  prefs_.doLiveChange("GridColor", OverlayColor{1, 1, 0, 1});
  prefs_.doGridNumberChange(kGridLineSpacingKey, 40);
  prefs_.doGeneralChange(kImageSettingsLocationKey, int64_t{1});
  posted_.clear();
  prefs_.doCancel();
  // No grid colour was stored before the window opened. Cancel writes back the value shown at that
  // time, the fallback black, so a stored colour is found here.
  EXPECT_EQ(storedColor("GridColor"), (OverlayColor{0, 0, 0, 1}));
  EXPECT_EQ(defaults_.integer_for_key("GridLineSpacing"), 16);
  EXPECT_EQ(defaults_.integer_for_key(kImageSettingsLocationKey), 0);
  EXPECT_FALSE(defaults_.object(kImageSettingsFolderKey));  // an empty folder is no key
  EXPECT_EQ(posted_, std::vector<std::string>(std::begin(kAllPreferenceNotifications),
                                              std::end(kAllPreferenceNotifications)));
  EXPECT_FALSE(prefs_.isCurrentlyOpen());
}

TEST_F(PreferencesControllerTest, NumbersAreClampedIntoTheirRanges) {
  // Typed and stored are doubles so that one table serves the whole-number grid fields and the
  // fractional warning levels.
  struct Case {
    std::string_view key;
    double typed;
    double stored;
  };
  const Case cases[] = {
      {kGridLineSpacingKey, 5, 8},           {kGridLineSpacingKey, 1200, 999},
      {kGridSubdivisionsKey, 0, 1},          {kGridSubdivisionsKey, 20, 8},  // half of 16
      {kGridVerticalLinesKey, -3, 0},        {kGridVerticalLinesKey, 1500, 999},
      {kHighlightWarningLevelKey, 120, 100}, {kSaturationWarningLevelKey, 50, 75},
      {kShadowWarningLevelKey, -3, 0},       {kShadowWarningLevelKey, 30, 25},
  };
  for (const Case& c : cases) {
    // The upper limit for subdivisions is half the line spacing, and the spacing cases above left
    // it at 999, which would let 20 through. With 16 set again the limit is 16 / 2 = 8, so 20 is
    // stored as 8.
    if (c.key == kGridSubdivisionsKey) prefs_.doGridNumberChange(kGridLineSpacingKey, 16);
    // The end of the key's name picks the call: warning levels go through doWarningLevelChange,
    // the other keys through doGridNumberChange.
    const bool level = c.key.ends_with("Level");
    if (level) {
      prefs_.doWarningLevelChange(c.key, c.typed);
      EXPECT_DOUBLE_EQ(defaults_.double_for_key(c.key), c.stored) << c.key << " " << c.typed;
      // The window must show the corrected number as well, not the one typed.
      EXPECT_DOUBLE_EQ(prefs_.shownFloat(c.key), c.stored);
    } else {
      prefs_.doGridNumberChange(c.key, static_cast<int64_t>(c.typed));
      EXPECT_EQ(defaults_.integer_for_key(c.key), c.stored) << c.key << " " << c.typed;
      EXPECT_EQ(prefs_.shownInteger(c.key), c.stored);
    }
  }
}

TEST_F(PreferencesControllerTest, TheGridTypeChangesOnlyToTheOtherPage) {
  ASSERT_EQ(prefs_.gridPage(), 1);
  // Page 1 is already showing, so choosing it again must neither post nor mark the window as
  // edited.
  prefs_.doGridTypeChange(1);
  EXPECT_TRUE(posted_.empty());
  EXPECT_FALSE(prefs_.edited());
  prefs_.doGridTypeChange(0);
  EXPECT_EQ(prefs_.gridPage(), 0);
  EXPECT_EQ(defaults_.integer_for_key("GridType"), 0);
  EXPECT_EQ(posted_, std::vector<std::string>{"GridOptionsChangedNotification"});
}

TEST_F(PreferencesControllerTest, TheFolderLocationNeedsAFolderThatExists) {
  // No folder yet: the panel comes up; cancelled, the location goes back to row 0.
  prefs_.doImageSettingsLocationChange(3);
  EXPECT_EQ(folderPanels_, 1);
  EXPECT_EQ(prefs_.shownInteger(kImageSettingsLocationKey), 0);
  EXPECT_FALSE(prefs_.imageSettingsFolderEnabled());

  // A folder that does not exist is refused although the panel returned it: the stored choice
  // stays empty and the location stays at row 0.
  folderAnswers_ = {dir_.path() / "missing"};
  prefs_.doSelectImageSettingsFolder();
  EXPECT_EQ(prefs_.shownInteger(kImageSettingsLocationKey), 0);
  EXPECT_EQ(std::get<std::string>(prefs_.shown(kImageSettingsFolderKey)), "");

  // The folder is made before the panel hands it back, since the controller accepts only one that
  // exists.
  fs::create_directories(dir_ / "settings");
  folderAnswers_ = {dir_ / "settings"};
  prefs_.doImageSettingsLocationChange(3);
  // The three showings are the cancelled panel, the one that gave the missing folder and this one.
  EXPECT_EQ(folderPanels_, 3);
  EXPECT_TRUE(prefs_.imageSettingsFolderEnabled());
  // An existing folder needs no panel.
  prefs_.doImageSettingsLocationChange(1);
  // Row 1 in between does not forget the folder, so coming back to row 3 finds it and the panel
  // count stays at 3.
  prefs_.doImageSettingsLocationChange(3);
  EXPECT_EQ(folderPanels_, 3);
  prefs_.doSavePreferences();
  // The location and the folder are read from the store only now, since the location is a General
  // key and waits for Save.
  EXPECT_EQ(defaults_.integer_for_key(kImageSettingsLocationKey), 3);
  EXPECT_EQ(defaults_.string_for_key(kImageSettingsFolderKey), (dir_ / "settings").string());
}

TEST_F(PreferencesControllerTest, ClosingAnEditedWindowAsksFirst) {
  EXPECT_TRUE(prefs_.windowShouldClose());  // nothing edited: no question
  EXPECT_TRUE(prompt_.asked.empty());
  EXPECT_FALSE(prefs_.isCurrentlyOpen());

  prefs_.showWindow();
  prefs_.doLiveChange("DrawPreviewBorder", true);
  prefs_.doGeneralChange("EnableAdvancedOptions", true);
  // Answers are button positions in the question: 0 saves, 1 discards and 2 cancels.
  prompt_.answers = {2};  // Cancel
  EXPECT_FALSE(prefs_.windowShouldClose());
  EXPECT_EQ(prompt_.asked, std::vector<std::string>{"Save Changes"});
  EXPECT_TRUE(prefs_.isCurrentlyOpen());
  EXPECT_TRUE(prefs_.edited());
  // A question that could not be put counts like Cancel: the window stays open, so the edits are
  // neither saved nor lost.
  prompt_.answers = {PromptPort::kAlertFailed};
  EXPECT_FALSE(prefs_.windowShouldClose());
  prompt_.answers = {1};  // Don't Save: everything back
  EXPECT_TRUE(prefs_.windowShouldClose());
  // This key was written the moment it changed, so discarding has to restore the store and not
  // just forget pending edits. The advanced options key below was still pending.
  EXPECT_FALSE(defaults_.bool_for_key("DrawPreviewBorder"));
  EXPECT_FALSE(defaults_.bool_for_key("EnableAdvancedOptions"));

  prefs_.showWindow();
  // Closing discarded the earlier edit, so the change is made anew in the reopened window; this
  // time the answer keeps it.
  prefs_.doGeneralChange("EnableAdvancedOptions", true);
  prompt_.answers = {0};  // Save
  EXPECT_TRUE(prefs_.windowShouldClose());
  EXPECT_TRUE(defaults_.bool_for_key("EnableAdvancedOptions"));
}

}  // namespace
