// The manual lens corrections: whole-number amounts, on/off boxes that enable their group and
// take its sliders into the settings, the automatic chromatic-aberration box, undo and refresh.
#include "app/settingspanel/lens_correction_controls.h"

#include <gtest/gtest.h>

#include <string>

#include "app/settingspanel/typed_fields.h"
#include "tests/app/settingspanel/recording_panel_fixture.h"

namespace {

using LensCorrectionControlsTest = panel_test::RecordingPanelTest;

// The number is cut to a whole one and then held in range: 12.9 gives 12, -200 stops at -150 and
// 250 at 200. Text that holds no number gives 0. The field then shows what was stored, not what
// was typed.
TEST_F(LensCorrectionControlsTest, TypedAmountsAreWholeNumbersWithinTheFieldsRange) {
  struct Case {
    const char* field;
    std::string text;
    int32_t stored;
    std::string shown;
    // A pointer to the getter lets one loop read a different setting for each row.
    int32_t (QVSettings::*get)() const;
  };
  const Case cases[] = {
      {"tcaRedText", "12.9", 12, "12", &QVSettings::tcaRed},
      {"distortionText", "-200", -150, "-150", &QVSettings::distortionAmount},
      {"vignettingRadiusText", "250", 200, "200", &QVSettings::vignettingRadius},
      {"vignettingMidpointText", "abc", 0, "0", &QVSettings::vignettingMidpoint},
      {"vignettingYOffsetText", "-7", -7, "-7", &QVSettings::vignettingYOffset},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    controlTextDidChange(*controller_, c.field, c.text);
    // The typed text may still be pending until this call, so it comes before any check of the
    // settings.
    controller_->commitTypedValue();
    EXPECT_EQ((settings().*c.get)(), c.stored);
    EXPECT_EQ(controls().pair(c.field).text, c.shown);
    EXPECT_EQ(processor_->sent.back().first, SettingsGroup::LensCorrection);
  }
  // The last row's step is on top, so one undo takes back only the Y offset, from -7 to the 0 it
  // had before.
  EXPECT_EQ(undo().undoActionName(), "Vignetting Y Offset");
  ASSERT_TRUE(undo().undo());
  EXPECT_EQ(settings().vignettingYOffset(), 0);
  EXPECT_EQ(controls().pair("vignettingYOffsetText").text, "0");

  // The stored value again registers nothing and tells no one.
  undo().removeAllActions();
  processor_->sent.clear();
  // 200 is what the typed 250 was held to, so the slider brings a value that is already stored.
  moveSlider("vignettingRadiusText", "doVignettingRadiusChange", 200);
  EXPECT_FALSE(undo().canUndo());
  EXPECT_TRUE(processor_->sent.empty());
}

TEST_F(LensCorrectionControlsTest, TurningVignettingOnTakesTheFiveSliders) {
  const double sliders[] = {-40, 30, 120, 5, -6};
  const char* fields[] = {"vignettingAmountText", "vignettingMidpointText", "vignettingRadiusText",
                          "vignettingXOffsetText", "vignettingYOffsetText"};
  // Starts from off, so that the click further down really turns the group on.
  click(kVignettingEnabledBox, kDoVignettingEnabledChange, false);
  EXPECT_FALSE(controls().pair("vignettingAmountText").enabled);
  // Setting a slider sends no action. The values wait in the controls until the box is clicked.
  for (size_t i = 0; i < 5; ++i) controls().setSlider(fields[i], sliders[i]);
  click(kVignettingEnabledBox, kDoVignettingEnabledChange, true);
  EXPECT_TRUE(settings().vignettingEnabled());
  EXPECT_EQ(settings().vignettingAmount(), -40);
  EXPECT_EQ(settings().vignettingMidpoint(), 30);
  EXPECT_EQ(settings().vignettingRadius(), 120);
  EXPECT_EQ(settings().vignettingXOffset(), 5);
  EXPECT_EQ(settings().vignettingYOffset(), -6);
  EXPECT_TRUE(controls().pair("vignettingYOffsetText").enabled);
  EXPECT_FALSE(controls().pair("distortionText").enabled);  // other groups untouched
}

TEST_F(LensCorrectionControlsTest, DistortionOffKeepsTheAmountAndOnTakesTheSlider) {
  click(kDistortionEnabledBox, kDoDistortionEnabledChange, true);
  moveSlider("distortionText", "doDistortionAmountChange", 25);
  click(kDistortionEnabledBox, kDoDistortionEnabledChange, false);
  EXPECT_FALSE(settings().distortionEnabled());
  // Switching off clears only the flag. The amount stays stored at 25.
  EXPECT_EQ(settings().distortionAmount(), 25);
  // Moved while the correction is off, so the stored 25 and the slider's -10 differ and the next
  // click shows which one wins.
  controls().setSlider("distortionText", -10);
  click(kDistortionEnabledBox, kDoDistortionEnabledChange, true);
  EXPECT_EQ(settings().distortionAmount(), -10);
}

// Unlike an amount, a box registers a step and tells the processor even when its state is already
// stored. The four clicks therefore give four notices and four undo steps, two of which change no
// flag.
TEST_F(LensCorrectionControlsTest, EveryBoxClickIsOneStepAndNotifiesTheProcessor) {
  click(kTCAEnabledBox, kDoTCAEnabledChange, true);
  controls().setSlider("tcaRedText", 14);
  // Neither the slider nor this box sends an action here. The click on the enabling box takes both
  // into the settings.
  controls().setBoxState(kTCAAutoBox, true);
  click(kTCAEnabledBox, kDoTCAEnabledChange, true);  // the stored state again
  EXPECT_EQ(settings().tcaRed(), 14);
  EXPECT_TRUE(settings().tcaAutoEnabled());
  click(kTCAAutoBox, kDoTCAAutoChange, false);
  click(kTCAAutoBox, kDoTCAAutoChange, false);
  EXPECT_FALSE(settings().tcaAutoEnabled());
  EXPECT_TRUE(controls().pair("tcaRedText").enabled);  // the automatic box enables nothing
  EXPECT_EQ(processor_->sent.size(), 4u);

  UndoManager& manager = undo();
  EXPECT_EQ(manager.undoActionName(), "TCA Auto Change");
  // The first undo takes back the repeated click and leaves the box off. The second brings it back
  // on.
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(manager.undo());
  EXPECT_TRUE(settings().tcaAutoEnabled());
  EXPECT_TRUE(controls().boxState(kTCAAutoBox));
  EXPECT_EQ(manager.undoActionName(), "TCA Enabled Change");
  // The same again for the enabling box: one undo for the repeated click, one for the click that
  // turned it on. After that the undo list is empty.
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(manager.undo());
  EXPECT_FALSE(settings().tcaEnabled());
  EXPECT_FALSE(controls().boxEnabled(kTCAAutoBox));
  EXPECT_FALSE(manager.canUndo());
}

TEST_F(LensCorrectionControlsTest, TheRefreshShowsEachGroupWithoutActions) {
  // The changes go to a copy, so the panel can learn of them only when the copy is handed over.
  auto shown = settings().copyWithZone();
  shown->setTCAEnabled(true);
  shown->setTCABlue(-33);
  shown->setDistortionEnabled(false);
  shown->setDistortionAmount(60);
  shown->setVignettingEnabled(true);
  shown->setVignettingMidpoint(70);
  // Emptied so that the undo name checked at the end can come only from the hand-over.
  undo().removeAllActions();
  controller_->setCurrentSettings(shown, kSettingsCustom);
  EXPECT_TRUE(controls().boxState(kTCAEnabledBox));
  EXPECT_TRUE(controls().boxEnabled(kTCAAutoBox));
  EXPECT_EQ(controls().pair("tcaBlueText").text, "-33");
  EXPECT_FALSE(controls().boxState(kDistortionEnabledBox));
  EXPECT_FALSE(controls().pair("distortionText").enabled);
  // A disabled group still shows its stored amount.
  EXPECT_EQ(controls().pair("distortionText").slider, 60);
  EXPECT_TRUE(controls().pair("vignettingMidpointText").enabled);
  EXPECT_EQ(controls().pair("vignettingMidpointText").text, "70");
  EXPECT_TRUE(processor_->sent.empty());
  // Handing over settings is itself one undoable step, although no control's action ran.
  EXPECT_EQ(undo().undoActionName(), "Settings Change");
}

}  // namespace
