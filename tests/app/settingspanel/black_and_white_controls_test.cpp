// The Mono pane: mixer presets and the custom entry, the method and its tab, the two on/off
// boxes that take their group's controls, toning presets as one undo step, colour wells that
// stand for a hue, and the refresh.
#include "app/settingspanel/black_and_white_controls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/settingspanel/typed_fields.h"
#include "settings/black_and_white_types.h"
#include "tests/app/settingspanel/recording_panel_fixture.h"

namespace {

// Single-precision hue arithmetic leaves the last bit open.
::testing::AssertionResult same_color(WellColor actual, WellColor expected) {
  // Applies to each channel separately, on a scale where the tests' full channels are 1.
  const float tolerance = 1e-5f;
  if (std::abs(actual.red - expected.red) < tolerance &&
      std::abs(actual.green - expected.green) < tolerance &&
      std::abs(actual.blue - expected.blue) < tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << actual.red << ", " << actual.green << ", " << actual.blue;
}

class BlackAndWhiteControlsTest : public panel_test::RecordingPanelTest {
 protected:
  ToningWells& wells() { return *ToningWells::of(*controller_); }
};

TEST_F(BlackAndWhiteControlsTest, MixerPresetsAndTheCustomEntry) {
  struct Case {
    int32_t preset;
    int32_t red, green, blue;
  };
  // Neighbouring cases have different presets, because choosing the one in force does nothing. The
  // two non-zero mixes add up to 100: -30 + 200 - 70 and 60 + 28 + 12. The zero mixes after them
  // show that old values are overwritten.
  for (const Case c :
       {Case{11, -30, 200, -70}, Case{4, 0, 0, 0}, Case{6, 60, 28, 12}, Case{12, 0, 0, 0}}) {
    SCOPED_TRACE(c.preset);
    // A leftover constant, so that the 0 expected below proves that the preset wrote it.
    settings().setBWConstant(9);
    choosePopup(kBWPresetPopup, kDoBWPresetChange, c.preset);
    EXPECT_EQ(settings().bwRed(), c.red);
    EXPECT_EQ(settings().bwGreen(), c.green);
    EXPECT_EQ(settings().bwBlue(), c.blue);
    EXPECT_EQ(settings().bwConstant(), 0);
    EXPECT_EQ(settings().bwPreset(), c.preset);
    EXPECT_EQ(controls().pair("bwGreenText").text, std::to_string(c.green));
  }
  EXPECT_FALSE(undo().canUndo());  // presets record no step
  EXPECT_EQ(processor_->sent.back().first, SettingsGroup::BlackAndWhite);

  // The preset already applied changes nothing, not even the constant.
  settings().setBWConstant(9);
  choosePopup(kBWPresetPopup, kDoBWPresetChange, 12);
  EXPECT_EQ(settings().bwConstant(), 9);

  // Moving one slider turns the preset into the custom entry and, unlike choosing a preset,
  // records an undo step.
  moveSlider("bwRedText", "doBWRedChange", 55);
  EXPECT_EQ(settings().bwRed(), 55);
  EXPECT_EQ(settings().bwPreset(), kBWCustomPreset);
  EXPECT_EQ(controls().popup(kBWPresetPopup).selectedTag, kBWCustomPreset);
  EXPECT_EQ(undo().undoActionName(), "Channel Mixer");
  // Choosing the custom entry applies no mix of its own, so the 55 stays.
  choosePopup(kBWPresetPopup, kDoBWPresetChange, kBWCustomPreset);
  EXPECT_EQ(settings().bwRed(), 55);
  // After the custom entry, the same preset applies again.
  choosePopup(kBWPresetPopup, kDoBWPresetChange, 12);
  EXPECT_EQ(settings().bwRed(), 0);
}

TEST_F(BlackAndWhiteControlsTest, TheBoxTakesTheMethodsValuesAndOffKeepsThem) {
  settings().setBWRed(1);
  // Setting a popup or slider here arranges the control without sending an action; the settings
  // change at the click. That is why red can stay at 1 below while its slider stands at 70.
  controls().selectPopupTag(kBWPopup, kBwGreyProfile);
  controls().setSlider("bwRedText", 70);
  click(kBWEnabledBox, kDoBWEnabledChange, true);
  EXPECT_EQ(settings().bwType(), kBwGreyProfile);
  EXPECT_EQ(settings().bwRed(), 1);  // a method without values takes none

  controls().selectPopupTag(kBWPopup, kBwLinearMixer);
  controls().setSlider("bwGreenText", 20);
  controls().setSlider("bwConstantText", -5);
  controls().setBoxState(kBWPreserveLuminosityBox, false);
  controls().selectPopupTag(kBWPresetPopup, 9);
  // The box is clicked on a second time without going off in between, now with a mixer method
  // chosen. The 70 left on the red slider earlier is taken along with the new values.
  click(kBWEnabledBox, kDoBWEnabledChange, true);
  EXPECT_EQ(settings().bwType(), kBwLinearMixer);
  EXPECT_EQ(settings().bwRed(), 70);
  EXPECT_EQ(settings().bwGreen(), 20);
  // The -5 shows that preset 9 was noted but not applied: the presets chosen in the mixer test set
  // the constant to 0.
  EXPECT_EQ(settings().bwConstant(), -5);
  EXPECT_FALSE(settings().bwPreserveLuminosity());
  EXPECT_EQ(settings().bwPreset(), 9);
  // Hue is not among the mixer's values, yet the box enables it with the rest of the group.
  EXPECT_TRUE(controls().pair("bwHueText").enabled);

  click(kBWEnabledBox, kDoBWEnabledChange, false);
  // Off is stored as the colour type, and the mix stays in the settings for the next time the box
  // is ticked.
  EXPECT_EQ(settings().bwType(), kBwColour);
  EXPECT_EQ(settings().bwRed(), 70);
  EXPECT_FALSE(controls().popup(kBWPresetPopup).enabled);
  EXPECT_EQ(undo().undoActionName(), "Monochrome Enabled Change");
  // Undo has to restore the controls too, not just the method, so the box is checked along with
  // the settings.
  ASSERT_TRUE(undo().undo());
  EXPECT_EQ(settings().bwType(), kBwLinearMixer);
  EXPECT_TRUE(controls().boxState(kBWEnabledBox));
}

TEST_F(BlackAndWhiteControlsTest, AMethodSelectsItsTabAndTheSameMethodDoesNothing) {
  struct Case {
    int32_t method;
    int32_t tab;
  };
  // Each case needs a different tab from the one before it, 1, 0, 2, 0, so a tab that failed to
  // switch would show.
  for (const Case c : {Case{kBwTonedGreyProfile, 1}, Case{kBwGammaMixer, 0},
                       Case{kBwGreyLightness, 2}, Case{kBwChannelMixer, 0}}) {
    SCOPED_TRACE(c.method);
    choosePopup(kBWPopup, kDoBWTypeChange, c.method);
    EXPECT_EQ(settings().bwType(), c.method);
    EXPECT_EQ(controls().popup(kBWTabView).selectedTag, c.tab);
  }
  // The slider is moved before the method is chosen: switching to the toned method takes its hue
  // from the control, 200 here.
  controls().setSlider("bwHueText", 200);
  choosePopup(kBWPopup, kDoBWTypeChange, kBwTonedGreyProfile);
  EXPECT_EQ(settings().bwHue(), 200);
  undo().removeAllActions();
  // Tab 2 is deliberately not this method's tab, which is 1. Had choosing the same method again
  // done its work, the tab would have jumped back and the emptied undo list would hold a step.
  controls().selectPopupTag(kBWTabView, 2);
  choosePopup(kBWPopup, kDoBWTypeChange, kBwTonedGreyProfile);
  EXPECT_FALSE(undo().canUndo());
  EXPECT_EQ(controls().popup(kBWTabView).selectedTag, 2);
  // Undo takes the method back and selects its item.
  choosePopup(kBWPopup, kDoBWTypeChange, kBwGreyProfile);
  EXPECT_EQ(undo().undoActionName(), "Monochrome Change");
  ASSERT_TRUE(undo().undo());
  EXPECT_EQ(settings().bwType(), kBwTonedGreyProfile);
  EXPECT_EQ(controls().popup(kBWPopup).selectedTag, kBwTonedGreyProfile);
}

TEST_F(BlackAndWhiteControlsTest, ToningPresetsAreOneUndoStep) {
  // A marker in the split tone values: the monotone preset must leave it alone, and undoing the
  // split tone preset must bring it back.
  settings().setSplitToneHue1(5);
  // Tags 100, 107 and 150 are presets that set a type together with its values. The popup then
  // shows the type's own tag, 1 here, instead of 100.
  choosePopup(kToningTypePopup, kDoToningTypeChange, 100);
  EXPECT_EQ(settings().toningType(), 1);
  EXPECT_EQ(settings().monotoneHue(), 30);
  EXPECT_EQ(settings().monotoneSaturation(), 28);
  EXPECT_EQ(settings().splitToneHue1(), 5);
  EXPECT_EQ(controls().popup(kToningTypePopup).selectedTag, 1);

  choosePopup(kToningTypePopup, kDoToningTypeChange, 107);
  EXPECT_EQ(settings().toningType(), 2);
  // The same order as in stored below: first hue and saturation, the three balances, then second
  // hue and saturation. So 135 is splitToneBalance2, which is checked again after the undo.
  const int32_t expected[] = {46, 34, 100, 135, -22, 58, 22};
  const int32_t stored[] = {settings().splitToneHue1(),       settings().splitToneSaturation1(),
                            settings().splitToneBalance1(),   settings().splitToneBalance2(),
                            settings().splitToneBalance(),    settings().splitToneHue2(),
                            settings().splitToneSaturation2()};
  EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), std::begin(stored)));
  EXPECT_EQ(controls().popup(kToningTabView).selectedTag, 1);

  // Already split tone: the step is still recorded, and undoing it keeps the type.
  controller_->sendAction(kDoToningTypeChange, ControlSender::value(150));
  EXPECT_EQ(settings().splitToneHue1(), 210);
  ASSERT_TRUE(undo().undo());
  EXPECT_EQ(settings().toningType(), 2);
  EXPECT_EQ(settings().splitToneHue1(), 46);
  EXPECT_EQ(settings().splitToneBalance2(), 135);

  // Three presets were chosen, so three undos lead back to the start, the last leaving nothing to
  // undo. Were a step recorded for each value, the first undo would not restore the whole set.
  ASSERT_TRUE(undo().undo());
  EXPECT_EQ(settings().toningType(), 1);
  EXPECT_EQ(settings().splitToneHue1(), 5);
  ASSERT_TRUE(undo().undo());
  EXPECT_EQ(settings().toningType(), 0);
  EXPECT_EQ(settings().monotoneHue(), 0);
  EXPECT_FALSE(undo().canUndo());
}

TEST_F(BlackAndWhiteControlsTest, TurningToningOnTakesTheTypesSliders) {
  const char* fields[] = {"splitToneHueText1",       "splitToneSaturationText1",
                          "splitToneBalanceText1",   "splitToneBalanceText2",
                          "splitToneBalanceText",    "splitToneHueText2",
                          "splitToneSaturationText2"};
  // Paired with fields by index, so both lists have to keep the same order.
  const int32_t values[] = {120, 10, 80, 150, -30, 240, 12};
  for (size_t i = 0; i < 7; ++i) controls().setSlider(fields[i], values[i]);
  // This slider is not one of type 2's, so its 40 must stay out of the settings, where 0 is
  // expected below.
  controls().setSlider("warmCoolToneMidtonesText", 40);
  controls().selectPopupTag(kToningTypePopup, 2);
  click(kToningEnabledBox, kDoToningEnabledChange, true);
  EXPECT_EQ(settings().toningType(), 2);
  EXPECT_EQ(settings().splitToneHue1(), 120);
  EXPECT_EQ(settings().splitToneBalance2(), 150);
  EXPECT_EQ(settings().splitToneBalance(), -30);
  EXPECT_EQ(settings().splitToneSaturation2(), 12);
  EXPECT_EQ(settings().warmCoolToneMidtones(), 0);
  // Toning is sent to the processor under the adjustments group, whereas the mixer presets go out
  // under the black and white one.
  EXPECT_EQ(processor_->sent.back().first, SettingsGroup::Adjustments);
  EXPECT_TRUE(wells().enabled());
  click(kToningEnabledBox, kDoToningEnabledChange, false);
  // Off is type 0; the split tone values stay stored, while the wells and the type popup are
  // disabled.
  EXPECT_EQ(settings().toningType(), 0);
  EXPECT_EQ(settings().splitToneHue1(), 120);
  EXPECT_FALSE(wells().enabled());
  EXPECT_FALSE(controls().popup(kToningTypePopup).enabled);
}

TEST_F(BlackAndWhiteControlsTest, WellsStandForAHue) {
  const char* monotone = kToningWells[0].well;
  const char* pick = kToningWells[0].action;
  // Full red and green without blue is hue 60. The colour is already the pure form of that hue, so
  // the well keeps it.
  wells().setColor(monotone, {1, 1, 0});
  controller_->sendAction(pick, ControlSender::control());
  EXPECT_EQ(settings().monotoneHue(), 60);
  EXPECT_TRUE(same_color(wells().color(monotone), WellColor{1, 1, 0}));
  EXPECT_EQ(undo().undoActionName(), "Monotone Hue");

  // Grey has no hue and counts as 0, so picking it turns the well to pure red.
  wells().setColor(monotone, {0.5f, 0.5f, 0.5f});
  controller_->sendAction(pick, ControlSender::control());
  EXPECT_EQ(settings().monotoneHue(), 0);
  EXPECT_TRUE(same_color(wells().color(monotone), WellColor{1, 0, 0}));

  // Hue 90 lies halfway between yellow at 60 and green at 120, so red has fallen to 0.5 while
  // green is full. The well follows because it was red, not grey, before the typing.
  controlTextDidChange(*controller_, "monotoneHueText", "90");
  EXPECT_TRUE(same_color(wells().color(monotone), WellColor{0.5f, 1, 0}));
  // 360 comes round to the same red as 0.
  controlTextDidChange(*controller_, "monotoneHueText", "360");
  EXPECT_TRUE(same_color(wells().color(monotone), WellColor{1, 0, 0}));

  // A grey well keeps its grey; the hue is still stored.
  const char* shadows = kToningWells[1].well;
  wells().setColor(shadows, {0.3f, 0.3f, 0.3f});
  controlTextDidChange(*controller_, "splitToneHueText1", "200");
  EXPECT_EQ(settings().splitToneHue1(), 200);
  EXPECT_TRUE(same_color(wells().color(shadows), WellColor{0.3f, 0.3f, 0.3f}));
}

TEST_F(BlackAndWhiteControlsTest, TheRefreshShowsTheMethodAndToningWithoutActions) {
  // The changes go into a copy, so the controller meets them as new settings and not as edits made
  // through its controls.
  auto shown = settings().copyWithZone();
  shown->setBWType(8);
  shown->setBWRed(77);
  shown->setToningType(3);
  shown->setWarmCoolToneHighlights(-12);
  undo().removeAllActions();
  controller_->setCurrentSettings(shown, kSettingsCustom);
  EXPECT_TRUE(controls().boxState(kBWEnabledBox));
  EXPECT_EQ(controls().popup(kBWTabView).selectedTag, 2);
  // Type 8 belongs to tab 2, so the mixer's red of 77 is in the settings but not put on its
  // slider. The second refresh, with a mixer method, does show it.
  EXPECT_NE(controls().pair("bwRedText").text, "77");
  EXPECT_EQ(controls().popup(kToningTabView).selectedTag, 2);
  EXPECT_EQ(controls().pair("warmCoolToneHighlightsText").text, "-12");

  auto mixer = shown->copyWithZone();
  mixer->setBWType(kBwChannelMixer);
  mixer->setBWPreset(13);
  // With toning off, the stored hue of 300 is not shown; the disabled field gets a starting value
  // instead.
  mixer->setToningType(0);
  mixer->setMonotoneHue(300);
  controller_->setCurrentSettings(mixer, kSettingsCustom);
  EXPECT_EQ(controls().pair("bwRedText").text, "77");
  EXPECT_EQ(controls().popup(kBWPresetPopup).selectedTag, 13);
  EXPECT_FALSE(controls().boxState(kToningEnabledBox));
  EXPECT_FALSE(controls().pair("monotoneHueText").enabled);
  EXPECT_EQ(controls().pair("monotoneHueText").text, "34");  // where toning starts from
  EXPECT_EQ(controls().pair("splitToneSaturationText2").text, "2");
  // A refresh runs from settings to controls: nothing is sent to the processor, though the change
  // of settings itself can be undone.
  EXPECT_TRUE(processor_->sent.empty());
  EXPECT_EQ(undo().undoActionName(), "Settings Change");
  // The refresh remembered the preset: choosing it again changes nothing.
  settings().setBWRed(1);
  choosePopup(kBWPresetPopup, kDoBWPresetChange, 13);
  EXPECT_EQ(settings().bwRed(), 1);
  // A different preset does apply, replacing the marker 1 with its own red of 18.
  choosePopup(kBWPresetPopup, kDoBWPresetChange, 14);
  EXPECT_EQ(settings().bwRed(), 18);
}

}  // namespace
