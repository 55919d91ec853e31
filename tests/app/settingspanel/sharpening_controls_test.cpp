// The sharpening, clarity and edge-mask controls: radius fields in hundredths within their
// limits, the method popup that keeps only the chosen method's parameters, the on/off box that
// reads the group's controls, the refresh, and the monochrome preview that only the Detail pane
// shows.
#include "app/settingspanel/sharpening_controls.h"

#include <gtest/gtest.h>

#include <string>

#include "app/settingspanel/curve_controls.h"
#include "app/settingspanel/sharpening_warning.h"
#include "engine/processing_codes.h"
#include "platform/foundation/user_defaults.h"
#include "tests/app/settingspanel/panel_fixture.h"

namespace {

// Gives each test a controller with a recording processor attached and an empty message list. The
// helpers first put the text or box state into the control and then send the action, because the
// action carries no value and its handler reads the control.
class SharpeningControlsTest : public panel_test::PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    controller_->setPreviewProcessor(processor_);
    // Attaching a processor can already send whole settings, so the list is emptied for tests that
    // expect no messages.
    processor_->sent.clear();
  }
  void type(const std::string& field, const std::string& action, const std::string& text) {
    controls().setText(field, text);
    controller_->sendAction(action, ControlSender::field());
  }
  void toggleSharpening(bool on) {
    controls().setBoxState(kSharpenEnabledBox, on);
    controller_->sendAction(kDoSharpenEnabledChange, ControlSender::control());
  }

  std::shared_ptr<panel_test::RecordingProcessor> processor_ =
      std::make_shared<panel_test::RecordingProcessor>();
};

// Storing and showing differ: the setting and the slider take the rounded, limited value, while
// the typed text is rewritten in these cases only when it exceeds the upper limit.
TEST_F(SharpeningControlsTest, RadiiKeepHundredthsWithinTheirLimits) {
  struct Case {
    const char* field;
    const char* action;
    std::string text;
    float stored;
    std::string shown;
  };
  // A comma counts as the decimal sign, so 6,5 becomes 6.5 and is cut to 5.00. 2,344 is stored as
  // 2.34 but stays as typed. Text without a number and 0.01 both end at the lower limit of 0.1
  // with their text left alone, and 3.5 is cut to this radius's own limit of 3.
  const Case cases[] = {
      {"sharpenUSMRadiusText", "doSharpenRadiusChange", "6,5", 5.0f, "5.00"},
      {"sharpenUSMRadiusText", "doSharpenRadiusChange", "2,344", 2.34f, "2,344"},
      {"sharpenDoGRadius2Text", "doSharpenDoGRadius2Change", "abc", 0.1f, "abc"},
      {"sharpenDoGRadius1Text", "doSharpenDoGRadius1Change", "3.5", 3.0f, "3.00"},
      {"sharpenRevealRadiusText", "doSharpenRevealRadiusChange", "0.01", 0.1f, "0.01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    type(c.field, c.action, c.text);
    EXPECT_EQ(controls().pair(c.field).text, c.shown);
    EXPECT_FLOAT_EQ(static_cast<float>(controls().pair(c.field).slider), c.stored);
  }
  EXPECT_FLOAT_EQ(settings().sharpenUSMRadius(), 2.34f);
  EXPECT_FLOAT_EQ(settings().sharpenDoGRadius2(), 0.1f);
  EXPECT_FLOAT_EQ(settings().sharpenDoGRadius1(), 3.0f);
  EXPECT_FLOAT_EQ(settings().sharpenRevealRadius(), 0.1f);
  // A replayed value is rounded the same way and shown in the field.
  controller_->sendAction("doSharpenRLRadiusChange", ControlSender::value(2.345));
  // 2.345 goes up to 2.35, where 2.344 above went down to 2.34. The field is rewritten this time
  // because nobody typed into it.
  EXPECT_FLOAT_EQ(settings().sharpenRLDeconvolutionRadius(), 2.35f);
  EXPECT_EQ(controls().pair("sharpenRLDeconvolutionRadiusText").text, "2.35");
  EXPECT_EQ(processor_->sent.back().first, SettingsGroup::SharpenNoiseReduction);
  // The hybrid values round a typed decimal and have no limits.
  type("sharpenHSWidthText", "doSharpenWidthChange", "7,5");
  EXPECT_EQ(settings().sharpenHybridBlurAmount(), 8);
}

TEST_F(SharpeningControlsTest, AMethodChangeKeepsOnlyThatMethodsParametersAndUndoes) {
  choosePopup(kSharpenPopup, kDoSharpenTypeChange, kSharpenUnsharpMask);
  moveSlider("sharpenRevealRadiusText", "doSharpenRevealRadiusChange", 1.25);
  controller_->undoManager().removeAllActions();
  // The radius is read from the slider because choosing a method fills its parameters from the
  // controls. It must be above zero, or the later checks for 0 and for its return would prove
  // nothing.
  const float usmRadius = static_cast<float>(controls().pair("sharpenUSMRadiusText").slider);
  ASSERT_GT(usmRadius, 0.0f);

  choosePopup(kSharpenPopup, kDoSharpenTypeChange, kSharpenReveal);
  EXPECT_EQ(settings().sharpenType(), kSharpenReveal);
  EXPECT_FLOAT_EQ(settings().sharpenRevealRadius(), 1.25f);
  EXPECT_FLOAT_EQ(settings().sharpenUSMRadius(), 0.0f);
  EXPECT_FLOAT_EQ(settings().sharpenUSMAmount(), 0.0f);
  EXPECT_EQ(settings().sharpenHybridBlurAmount(), 0);
  EXPECT_EQ(controller_->undoManager().undoActionName(), "Sharpening Method");

  // Undoing chooses the old method again instead of restoring a copy, so the unsharp radius
  // returns from its control and the reveal radius ends at 0.
  controller_->undoManager().undo();
  EXPECT_EQ(settings().sharpenType(), kSharpenUnsharpMask);
  EXPECT_EQ(controls().popup(kSharpenPopup).selectedTag, kSharpenUnsharpMask);
  EXPECT_FLOAT_EQ(settings().sharpenUSMRadius(), usmRadius);  // again from its controls
  EXPECT_FLOAT_EQ(settings().sharpenRevealRadius(), 0.0f);
}

TEST_F(SharpeningControlsTest, TheBoxStoresTheChosenMethodAndEdgeMaskAndEachToggleIsOneStep) {
  toggleSharpening(false);
  const float usmAmount = settings().sharpenUSMAmount();
  EXPECT_EQ(settings().sharpenType(), kSharpenNone);
  EXPECT_FALSE(controls().popup(kSharpenPopup).enabled);
  EXPECT_FALSE(controls().pair("edgeMaskAmountText").enabled);
  EXPECT_TRUE(controls().pair("clarityAmountText").enabled);

  // These controls are set without sending their actions, so only the toggle that follows can
  // carry their values into the settings.
  controls().selectPopupTag(kSharpenPopup, kSharpenDifferenceOfGaussians);
  controls().setSlider("sharpenDoGRadius2Text", 4.5);
  controls().setSlider("edgeMaskAmountText", 30);
  controls().selectPopupTag(kEdgeMaskTypePopup, 1);
  toggleSharpening(true);
  EXPECT_EQ(settings().sharpenType(), kSharpenDifferenceOfGaussians);
  EXPECT_FLOAT_EQ(settings().sharpenDoGRadius2(), 4.5f);
  EXPECT_FLOAT_EQ(settings().edgeMaskAmount(), 30.0f);
  EXPECT_EQ(settings().edgeMaskType(), 1);
  // Unlike a choice in the popup, which zeroes the rest, the box writes the chosen method's
  // parameters and leaves the amount stored for this other method as it was.
  EXPECT_FLOAT_EQ(settings().sharpenUSMAmount(), usmAmount);  // other methods untouched
  EXPECT_TRUE(controls().pair("sharpenUSMRadiusText").enabled);

  // Each toggle is one undo step, also one that stores nothing new.
  UndoManager& undo = controller_->undoManager();
  undo.removeAllActions();
  toggleSharpening(true);
  toggleSharpening(true);
  EXPECT_EQ(undo.undoActionName(), "Sharpening Change");
  ASSERT_TRUE(undo.undo());
  ASSERT_TRUE(undo.undo());
  EXPECT_FALSE(undo.canUndo());
  // Taking back a toggle to on switches sharpening off, so the type ends at none although a method
  // was in force before the two toggles.
  EXPECT_EQ(settings().sharpenType(), kSharpenNone);
}

TEST_F(SharpeningControlsTest, TheRefreshShowsTheMethodAndEnablesTheGroup) {
  auto shown = settings().copyWithZone();
  shown->setSharpenType(kSharpenHighPass);
  shown->setSharpenHighPassRadius(1.5f);
  shown->setSharpenHighPassType(2);
  // Shown without its fraction: 12.7 appears as 12, cut and not rounded to 13.
  shown->setEdgeMaskAmount(12.7f);
  shown->setClarityAmount(-20);
  controller_->setCurrentSettings(shown, kSettingsCustom);
  EXPECT_TRUE(controls().boxState(kSharpenEnabledBox));
  EXPECT_EQ(controls().popup(kSharpenPopup).selectedTag, kSharpenHighPass);
  EXPECT_EQ(controls().pair("sharpenHighPassRadiusText").text, "1.50");
  EXPECT_EQ(controls().popup(kSharpenHighPassTypePopup).selectedTag, 2);
  EXPECT_EQ(controls().pair("edgeMaskAmountText").text, "12");
  EXPECT_EQ(controls().pair("clarityAmountText").text, "-20");
  EXPECT_TRUE(controls().popup(kEdgeMaskTypePopup).enabled);

  auto off = shown->copyWithZone();
  off->setSharpenType(kSharpenNone);
  // The radius differs from the 1.50 on show, so a refresh that wrote this field while sharpening
  // is off would be noticed.
  off->setSharpenHighPassRadius(3.0f);
  controller_->setCurrentSettings(off, kSettingsCustom);
  EXPECT_FALSE(controls().boxState(kSharpenEnabledBox));
  EXPECT_FALSE(controls().popup(kEdgeMaskTypePopup).enabled);
  EXPECT_EQ(controls().pair("sharpenHighPassRadiusText").text, "1.50");  // not set while off
}

// Types 1 to 6 map to the tab one below their number, so 3 gives 2. Values outside that range, 0
// and 7 here, share tab 1 with type 2.
TEST(SharpenTabIndex, EachMethodHasItsTabAndOthersTheUnsharpMasks) {
  const std::pair<int32_t, int32_t> cases[] = {{1, 0}, {2, 1}, {3, 2}, {4, 3},
                                               {5, 4}, {6, 5}, {0, 1}, {7, 1}};
  for (const auto& [type, tab] : cases) EXPECT_EQ(sharpen_tab_index(type), tab) << type;
}

TEST_F(SharpeningControlsTest, TheMonochromePreviewShowsOnlyOnTheDetailPane) {
  controls().setBoxState(kSharpenMonoPreviewBox, true);
  controller_->sendAction(kDoSharpeningMonoPreviewChange, ControlSender::control());
  EXPECT_TRUE(processor_->sent.empty());  // no image: nothing to render again
  // The box is on but the Detail pane has not been selected, so the preview stays off. The box's
  // state is kept, and selecting the pane later turns the preview on without another action.
  EXPECT_FALSE(controller_->sharpeningMonoPreviewEnabled());
  for (const char* pane : {"Exp", "Curves", "Lens"}) {
    controller_->paneSelected(pane);
    EXPECT_FALSE(controller_->sharpeningMonoPreviewEnabled()) << pane;
  }
  controller_->paneSelected(QVSettingsController::kDetailPane);
  EXPECT_TRUE(controller_->sharpeningMonoPreviewEnabled());
  controls().setBoxState(kSharpenMonoPreviewBox, false);
  controller_->sendAction(kDoSharpeningMonoPreviewChange, ControlSender::control());
  EXPECT_FALSE(controller_->sharpeningMonoPreviewEnabled());
  EXPECT_FALSE(controller_->undoManager().canUndo());  // not a develop setting
}

TEST_F(SharpeningControlsTest, AnotherPanePutsAnActiveCurveDropperDown) {
  const char* button = curve_dropper_button(CurveDropper::CurveGray);
  controls().setBoxState(button, true);
  controller_->sendAction(curve_dropper_action(CurveDropper::CurveGray), ControlSender::control());
  ASSERT_TRUE(CurveControls::of(*controller_)->curveDropperActive());
  controller_->paneSelected(QVSettingsController::kDetailPane);
  EXPECT_FALSE(controls().boxState(button));
  EXPECT_FALSE(CurveControls::of(*controller_)->curveDropperActive());
}

TEST_F(SharpeningControlsTest, TheWarningComesWithEachDetailChoiceUntilTurnedOff) {
  auto& defaults = foundation::UserDefaults::standard();
  defaults.remove(kDontShowSharpenWarningKey);
  // Selects a pane and reports whether the sheet came up, reading that before it dismisses the
  // sheet, so each call starts with it hidden.
  const auto choose = [this](const char* pane) {
    controller_->paneSelected(pane);
    const bool shown = controls().visible(kSharpeningWarningPanel);
    if (shown) controller_->sendAction(kDismissSharpeningWarningSheet, ControlSender::control());
    return shown;
  };
  EXPECT_FALSE(controls().visible(kSharpeningWarningPanel));
  EXPECT_FALSE(choose("Exp"));
  // Dismissed with the box off: the key stays unset and the sheet comes back.
  EXPECT_TRUE(choose(QVSettingsController::kDetailPane));
  EXPECT_FALSE(controls().visible(kSharpeningWarningPanel));
  // Asking for the object tells an unset key from a stored false, which a plain boolean read would
  // not.
  EXPECT_FALSE(defaults.object(kDontShowSharpenWarningKey));
  EXPECT_TRUE(choose(QVSettingsController::kDetailPane));
  // Done without the helper, which would dismiss the sheet before the box could be ticked; the box
  // has to be on before the dismissal stores it.
  controller_->paneSelected(QVSettingsController::kDetailPane);
  controls().setBoxState(kSharpeningWarningDontShowAgainBox, true);
  controller_->sendAction(kDismissSharpeningWarningSheet, ControlSender::control());
  EXPECT_TRUE(defaults.bool_for_key(kDontShowSharpenWarningKey));
  EXPECT_FALSE(choose("Curves"));
  EXPECT_FALSE(choose(QVSettingsController::kDetailPane));
  defaults.remove(kDontShowSharpenWarningKey);
}

}  // namespace
