/*
 * Drives a settings controller the way a user and the rest of the program would: moved sliders,
 * popup choices, loaded images and posted notifications. The checks read back the settings in
 * force, the popup's entries and index, the undo steps, and the messages a recording processor
 * receives. An edit made on camera defaults first switches to custom settings and so leaves two
 * undo steps, and the first test takes back both. User defaults and the notification centre are
 * shared by the whole process, so a test that stores a key removes it before it ends.
 */
#include "app/settingspanel/settings_controller.h"

#include <gtest/gtest.h>

#include "engine/processor.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "settings/preference_names.h"
#include "tests/app/settingspanel/panel_fixture.h"

namespace {

using panel_test::PanelTest;
using panel_test::RecordingProcessor;

class SettingsControllerTest : public PanelTest {};

// Entries with nothing behind them stay in the list but are disabled, so the six fixed entries
// keep their indexes whether or not an image is loaded.
TEST_F(SettingsControllerTest, WithoutAnImageThePanelEditsItsOwnDefaults) {
  const auto& entries = controller_->settingsPopupEntries();
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(entries[0].title, "Camera Default (?)");
  EXPECT_TRUE(entries[1].separator);
  EXPECT_FALSE(entries[QVSettingsController::kImageSettingsIndex].enabled);
  EXPECT_FALSE(entries[QVSettingsController::kImageSettingsAlternateIndex].enabled);
  EXPECT_FALSE(entries[QVSettingsController::kPreviousImageIndex].enabled);
  EXPECT_EQ(controller_->settingsPopupIndex(), QVSettingsController::kCameraDefaultIndex);
  ASSERT_TRUE(controller_->currentSettings());
  EXPECT_EQ(controller_->currentSettings(), controller_->currentSettings());
  EXPECT_FALSE(controller_->hasUnsavedOwnSettings());

  // The first edit makes the settings custom (a step of its own) and then records its own.
  moveSlider("contrastText", "doContrastChange", 30);
  EXPECT_EQ(controller_->currentSettingsType(), kSettingsCustom);
  EXPECT_EQ(controller_->customSettings(), controller_->currentSettings());
  EXPECT_EQ(controller_->settingsPopupIndex(), QVSettingsController::kCustomIndex);
  EXPECT_TRUE(controller_->hasUnsavedOwnSettings());
  UndoManager& undo = controller_->undoManager();
  EXPECT_EQ(undo.undoActionName(), "Contrast");
  // The steps come back in reverse order: first contrast returns from 30 to 0 while the settings
  // stay custom, then the switch to custom is itself undone.
  ASSERT_TRUE(undo.undo());
  EXPECT_EQ(settings().contrast(), 0);
  EXPECT_EQ(undo.undoActionName(), kSettingsChangeActionName);
  ASSERT_TRUE(undo.undo());
  EXPECT_EQ(controller_->currentSettingsType(), kSettingsCameraDefault);
  EXPECT_EQ(controller_->settingsPopupIndex(), QVSettingsController::kCameraDefaultIndex);
}

TEST_F(SettingsControllerTest, ChoosingTheEntryInForceDoesNothing) {
  moveSlider("contrastText", "doContrastChange", 5);
  controller_->doSettingsChange(QVSettingsController::kCameraDefaultIndex);
  EXPECT_EQ(controller_->currentSettingsType(), kSettingsCameraDefault);
  EXPECT_EQ(settings().contrast(), 0);
  const auto shown = controller_->currentSettings();
  controller_->doSettingsChange(QVSettingsController::kCameraDefaultIndex);
  EXPECT_EQ(controller_->currentSettings(), shown);
  // The separator and the entries with nothing behind them are not choices.
  for (int index :
       {1, QVSettingsController::kImageSettingsIndex, QVSettingsController::kPreviousImageIndex}) {
    controller_->doSettingsChange(index);
    EXPECT_EQ(controller_->currentSettingsType(), kSettingsCameraDefault) << index;
  }
  // Custom again brings back the custom settings edited before.
  controller_->doSettingsChange(QVSettingsController::kCustomIndex);
  // Contrast 5 was edited before camera defaults were chosen at the top, so the custom settings
  // must outlive the time another type is in force.
  EXPECT_EQ(settings().contrast(), 5);
}

TEST_F(SettingsControllerTest, APartialPresetChangesOnlyItsGroupsEachTimeItIsChosen) {
  QVSettings partial;
  partial.setContrast(50);
  // Hue 90 is stored but lies outside the mask, so it must not reach the panel; hue stays at the
  // -15 set by the slider.
  partial.setHue(90);
  partial.setSubsetType(0);
  partial.setSubsetType2(0x2);  // contrast only
  offerAsPreset(partial, "Contrast Only");
  moveSlider("hueText", "doHueChange", -15);
  moveSlider("contrastText", "doContrastChange", -5);
  // Holding this pointer keeps the settings from before the choice readable, so a merge done in
  // place would show up as 50 instead of -5.
  const auto before = controller_->currentSettings();
  UndoManager& undo = controller_->undoManager();
  // With the history emptied, the three steps below are all there is. Contrast runs -5, 50, 7, 50
  // through preset, slider and preset, and the undos walk it back to 7, 50 and -5.
  undo.removeAllActions();

  controller_->doSettingsChange(QVSettingsController::kFirstPresetIndex);
  EXPECT_EQ(settings().contrast(), 50);
  EXPECT_EQ(settings().hue(), -15);
  EXPECT_EQ(before->contrast(), -5);  // merged into a copy
  EXPECT_EQ(controls().pair("contrastText").text, "50");
  // A merged preset yields custom settings, so the popup goes to Custom and the same preset is not
  // taken for the entry in force when it is chosen again.
  EXPECT_EQ(controller_->settingsPopupIndex(), QVSettingsController::kCustomIndex);
  moveSlider("contrastText", "doContrastChange", 7);
  controller_->doSettingsChange(QVSettingsController::kFirstPresetIndex);  // applies again
  EXPECT_EQ(settings().contrast(), 50);

  EXPECT_EQ(undo.undoActionName(), kSettingsChangeActionName);
  ASSERT_TRUE(undo.undo());
  EXPECT_EQ(settings().contrast(), 7);
  ASSERT_TRUE(undo.undo());  // Contrast
  ASSERT_TRUE(undo.undo());  // the first choice
  EXPECT_EQ(settings().contrast(), -5);
  EXPECT_EQ(settings().hue(), -15);
  EXPECT_FALSE(undo.canUndo());
}

TEST_F(SettingsControllerTest, SettingsThatCannotBeMadeRaiseTheInvalidSettingsAlert) {
  controller_->setCurrentSettings(nullptr, kSettingsImage);  // no image: no image settings
  EXPECT_FALSE(controller_->currentSettings());
  EXPECT_EQ(prompt_.asked, std::vector<std::string>{"Invalid Settings"});
  EXPECT_EQ(controller_->settingsPopupIndex(), QVSettingsController::kImageSettingsIndex);
}

TEST_F(SettingsControllerTest, PreviousImageSettingsAreACopyTakenWhenTheImageChanged) {
  auto a = std::make_shared<QVImageDocument>();
  auto b = std::make_shared<QVImageDocument>();
  controller_->imageLoaded(a);
  EXPECT_FALSE(controller_->previousImageSettings());
  moveSlider("contrastText", "doContrastChange", 44);
  controller_->imageLoaded(b);
  ASSERT_TRUE(controller_->previousImageSettings());
  EXPECT_TRUE(
      controller_->settingsPopupEntries()[QVSettingsController::kPreviousImageIndex].enabled);
  controller_->doSettingsChange(QVSettingsController::kPreviousImageIndex);
  EXPECT_EQ(b->currentSettingsType(), kSettingsPreviousImage);
  EXPECT_EQ(b->currentSettings()->contrast(), 44);
  // The 44 was copied from the first image. This edit goes to the second image alone, so the first
  // must still read 44 after the second is set to 10.
  moveSlider("contrastText", "doContrastChange", 10);
  EXPECT_EQ(a->currentSettings()->contrast(), 44);

  // The window closing hands the last image's settings on; the next image starts without.
  controller_->imageLoaded(nullptr);
  // Loading null takes a copy from the second image, now at 10. Loading an image after that finds
  // no image to copy from and clears the copy.
  ASSERT_TRUE(controller_->previousImageSettings());
  EXPECT_EQ(controller_->previousImageSettings()->contrast(), 10);
  controller_->imageLoaded(a);
  EXPECT_FALSE(controller_->previousImageSettings());
}

TEST_F(SettingsControllerTest, DisabledPreviewKeepsEditingButTellsTheProcessorNothing) {
  auto document = std::make_shared<QVImageDocument>();
  auto processor = std::make_shared<RecordingProcessor>();
  controller_->imageLoaded(document);
  controller_->doEnablePreviewChange(false);
  controller_->setPreviewProcessor(processor);  // parked while the preview is off
  moveSlider("contrastText", "doContrastChange", 40);
  EXPECT_EQ(document->currentSettings()->contrast(), 40);
  EXPECT_EQ(controls().pair("contrastText").text, "40");
  EXPECT_TRUE(processor->sent.empty());

  controller_->doEnablePreviewChange(true);
  moveSlider("contrastText", "doContrastChange", 20);
  moveSlider("exposureText", "doExposureChange", 1.25);
  using Sent = std::vector<std::pair<SettingsGroup, const QVSettings*>>;
  // Messages are compared by settings pointer as well as by group. Turning the preview on sends
  // one whole-settings message, then contrast and exposure each send their own group with the same
  // object, which must therefore be edited in place.
  const QVSettings* edited = document->currentSettings().get();
  EXPECT_EQ(processor->sent, (Sent{{SettingsGroup::All, edited},
                                   {SettingsGroup::Adjustments, edited},
                                   {SettingsGroup::Exposure, edited}}));
}

TEST_F(SettingsControllerTest, ProcessorReportsOnlyReachTheWhiteBalanceSetterWithThePreviewOn) {
  std::vector<bool> calls;
  // Only the last argument is recorded: false for a processor's report, true for a user's edit.
  controller_->setWhiteBalanceSetter(
      [&calls](float, float, float, bool fromDropper) { calls.push_back(fromDropper); });
  auto processor = std::make_shared<RecordingProcessor>();
  controller_->setPreviewProcessor(processor);
  controller_->setWBValues(2, 1, 1.5f, false);
  EXPECT_TRUE(calls.empty());  // the report waits for the main queue
  dispatch::MainQueue::shared().pump();
  EXPECT_EQ(calls, std::vector<bool>{false});

  controller_->setPreviewProcessor(nullptr);
  controller_->doEnablePreviewChange(false);
  controller_->setPreviewProcessor(processor);  // parked: it renders camera defaults
  controller_->setWBValues(2, 1, 1.5f, false);
  // The pump gives a queued report its chance to run, so the missing second false in the final
  // check shows that the report was dropped and is not merely waiting.
  dispatch::MainQueue::shared().pump();
  // A user edit is taken whether or not a processor renders it.
  controller_->setWBValues(2, 1, 1.5f, true);
  // The user's edit arrives without another pump, so it goes to the setter directly.
  EXPECT_EQ(calls, (std::vector<bool>{false, true}));
}

TEST_F(SettingsControllerTest, TheAdvancedOptionsPreferenceShowsTheAdvancedControls) {
  auto& defaults = foundation::UserDefaults::standard();
  auto& center = foundation::NotificationCenter::default_center();
  const char* advanced[] = {kDisableProcessingBox, kRawCameraAdvancedText,
                            kRawCameraAdvancedButton};
  EXPECT_FALSE(controller_->advancedSettingsEnabled());
  for (const char* control : advanced) EXPECT_FALSE(controls().visible(control)) << control;
  for (const bool on : {true, false}) {
    // The key is stored before the notification goes out, so a handler that reads it then finds
    // the new value. Running on and then off also checks that the controls are hidden again.
    defaults.set(kEnableAdvancedOptionsKey, on);
    center.post(std::string(kGeneralOptionsChangedNotification));
    EXPECT_EQ(controller_->advancedSettingsEnabled(), on);
    for (const char* control : advanced) EXPECT_EQ(controls().visible(control), on) << control;
  }
  // A panel made while the preference is on shows them from the start.
  defaults.set(kEnableAdvancedOptionsKey, true);
  const auto another = QVSettingsController::create(defaults, prompt_);
  for (const char* control : advanced) EXPECT_TRUE(another->controls().visible(control));
  defaults.remove(kEnableAdvancedOptionsKey);
}

TEST_F(SettingsControllerTest, ImageSettingsEntriesNeedSettingsTheImageHas) {
  controller_->imageLoaded(std::make_shared<QVImageDocument>());
  // This reference is read again after the second load, so the controller must update the list it
  // returned and not hand out a different one.
  const auto& entries = controller_->settingsPopupEntries();
  EXPECT_FALSE(entries[QVSettingsController::kImageSettingsIndex].enabled);
  EXPECT_FALSE(entries[QVSettingsController::kImageSettingsAlternateIndex].enabled);
  EXPECT_FALSE(entries[QVSettingsController::kPreviousImageIndex].enabled);
  controller_->imageLoaded(std::make_shared<QVImageDocument>());
  EXPECT_TRUE(entries[QVSettingsController::kPreviousImageIndex].enabled);
}

TEST_F(SettingsControllerTest, TheCurrentImageAloneGoesToTheBatch) {
  const auto& handed = handedToBatch_;
  controller_->sendCurrentImageToBatch();
  EXPECT_TRUE(handed.empty());
  const auto first = std::make_shared<QVImageDocument>();
  controller_->imageLoaded(first);
  controller_->imageLoaded(std::make_shared<QVImageDocument>());
  controller_->imageLoaded(first);
  controller_->sendCurrentImageToBatch();
  ASSERT_EQ(handed.size(), 1u);
  ASSERT_EQ(handed[0].size(), 1u);
  EXPECT_EQ(handed[0][0], first);
}

TEST_F(SettingsControllerTest, FollowsTheListPreferenceAndColourNotifications) {
  int listed = 0;
  // The count shows how often the list is asked for; installing the lister and posting one
  // notification together make one call.
  controller_->setPresetLister([&listed] {
    ++listed;
    return std::vector<SettingsPopupEntry>{{"Saved", false, true, std::nullopt}};
  });
  auto& center = foundation::NotificationCenter::default_center();
  center.post(QVSettingsController::kSettingsListModified);
  EXPECT_EQ(listed, 1);
  ASSERT_EQ(controller_->settingsPopupEntries().size(), 7u);
  EXPECT_EQ(controller_->settingsPopupEntries()[6].title, "Saved");

  auto& defaults = foundation::UserDefaults::standard();
  defaults.set("SavedUndoLevels", int64_t{4});
  center.post(std::string(kGeneralOptionsChangedNotification));
  EXPECT_EQ(controller_->undoManager().levelsOfUndo(), 4);
  defaults.remove("SavedUndoLevels");

  auto processor = std::make_shared<RecordingProcessor>();
  controller_->setPreviewProcessor(processor);
  center.post(kGlobalCMOptionsChangedNotification);
  EXPECT_EQ(processor->colorManagementChanges, 1);

  // A controller gone hears nothing more.
  controller_.reset();
  // The lister captures the counter by reference, so a controller still registered after its
  // release would raise it to 2.
  center.post(QVSettingsController::kSettingsListModified);
  EXPECT_EQ(listed, 1);
}

}  // namespace
