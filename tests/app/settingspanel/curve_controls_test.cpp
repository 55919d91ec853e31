/*
 * Drives the curves editor and the tone curve editor of the settings panel through their controls:
 * a control's state is set first, then its action is sent, since the action reads that state. The
 * results are read back from the settings, the controls, the undo history and the last group
 * reported to the processor. Each editor has its own channel popup, and a gamma or knot edit goes
 * to the channel shown there, so the tests choose a channel before editing wherever the initial
 * one will not do. Curves are flat lists of x, y pairs, and the identity runs from 0, 0 to 255,
 * 255.
 */
#include "app/settingspanel/curve_controls.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/app/settingspanel/curve_panel_fixture.h"
#include "tests/app/settingspanel/identity_curve.h"

namespace {

using curve_test::CurvePanelTest;

class CurveControlsTest : public CurvePanelTest {};

// A gamma is held between 0.15 and 6. Typing 10 stores 6 and rewrites the field as 6.00, while
// 0.05 stores 0.15 but leaves the typed text standing. A comma counts as the decimal sign. The
// slider works in powers of ten, so 0.30103 means 10^0.30103, about 2, and a slider move writes
// the text with two decimals.
TEST_F(CurveControlsTest, TypedAndSlidGammasAreClampedAndShown) {
  struct Case {
    ControlSender sender;
    const char* typed;  // the field's text for a field sender
    float gamma;
    const char* shown;
  };
  const Case cases[] = {
      {ControlSender::field(), "10", 6.0f, "6.00"},
      {ControlSender::field(), "0.05", 0.15f, "0.05"},
      {ControlSender::field(), "+1,5", 1.5f, "+1,5"},
      {ControlSender::control(), nullptr, static_cast<float>(std::pow(10.0, 0.30103)), "2.00"},
  };
  choose(kCurveChannelPopup, kDoCurveChannelChange, kCurveLStar);
  for (const Case& c : cases) {
    if (c.typed) {
      controls().setText(kCurveGammaField, c.typed);
    } else {
      controls().setSlider(kCurveGammaField, 0.30103);
    }
    // The sender decides which half of the pair is read, the text or the slider, so only that half
    // is set beforehand.
    send(kDoCurveGammaChange, c.sender);
    EXPECT_FLOAT_EQ(settings().LCurveGamma(), c.gamma) << c.shown;
    EXPECT_EQ(controls().pair(kCurveGammaField).text, c.shown);
    // The slider follows the stored gamma, not the typed one: after typing 10 it stands at
    // log10(6), about 0.778.
    EXPECT_NEAR(controls().pair(kCurveGammaField).slider, std::log10(c.gamma), 1e-6);
  }
  // Only the chosen channel takes the gamma; the RGB curve keeps its own.
  EXPECT_EQ(settings().rgbCurveGamma(), 1.0f);
  EXPECT_EQ(processor->groups.back(), SettingsGroup::LabCurves);
}

TEST_F(CurveControlsTest, GammaUndoRestoresTheOldValueAndRedoTheNew) {
  choose(kToneCurveChannelPopup, kDoToneCurveChannelChange, kToneCurveGreen);
  controls().setText(kToneCurveGammaField, "2.5");
  send(kDoToneCurveGammaChange, ControlSender::field());
  // A typed value enters the history once it is committed, so this has to come before the undo
  // step is looked at.
  controller->commitTypedValue();
  EXPECT_EQ(settings().toneCurveGreenCurveGamma(), 2.5f);
  EXPECT_EQ(undo().undoActionName(), "Gamma Change");
  ASSERT_TRUE(undo().undo());
  EXPECT_EQ(settings().toneCurveGreenCurveGamma(), 1.0f);
  EXPECT_EQ(controls().pair(kToneCurveGammaField).text, "1.00");
  ASSERT_TRUE(undo().redo());
  EXPECT_EQ(settings().toneCurveGreenCurveGamma(), 2.5f);
  EXPECT_EQ(processor->groups.back(), SettingsGroup::ToneCurves);
}

// Which droppers can be used depends on the channel: chroma allows none of black, gray and white,
// a* allows black but not gray, and L* allows gray. The point dropper stays available even for
// chroma.
TEST_F(CurveControlsTest, ChromaChannelTurnsItsDroppersOffAndLStarEnablesThem) {
  controls().setBoxState(curve_dropper_button(CurveDropper::CurveGray), true);
  send(curve_dropper_action(CurveDropper::CurveGray));
  EXPECT_EQ(tools.selected, std::vector<int32_t>{4082});
  EXPECT_TRUE(curves->curveDropperActive());
  // A dropper that is on when its channel stops supporting it must be switched off completely: the
  // button is cleared and the previous tool comes back, or the view would keep a tool whose button
  // is disabled.
  choose(kCurveChannelPopup, kDoCurveChannelChange, kCurveChroma);
  EXPECT_FALSE(controls().boxState(curve_dropper_button(CurveDropper::CurveGray)));
  EXPECT_EQ(tools.returnedToLast, 1);
  EXPECT_FALSE(curves->curveDropperActive());
  for (CurveDropper d :
       {CurveDropper::CurveBlack, CurveDropper::CurveGray, CurveDropper::CurveWhite})
    EXPECT_FALSE(curves->dropperEnabled(d));
  EXPECT_TRUE(curves->dropperEnabled(CurveDropper::CurvePoint));
  EXPECT_EQ(defaults.integer_for_key("lastCurveChannel"), kCurveChroma);
  choose(kCurveChannelPopup, kDoCurveChannelChange, kCurveAStar);
  EXPECT_TRUE(curves->dropperEnabled(CurveDropper::CurveBlack));
  EXPECT_FALSE(curves->dropperEnabled(CurveDropper::CurveGray));
  choose(kCurveChannelPopup, kDoCurveChannelChange, kCurveLStar);
  EXPECT_TRUE(curves->dropperEnabled(CurveDropper::CurveGray));
  EXPECT_EQ(curves->curveView().currentCurveChannelType(), kCurveLStar);
}

TEST_F(CurveControlsTest, ADropperButtonTurnsTheOthersOfItsEditorOff) {
  for (CurveDropper d : {CurveDropper::ToneBlack, CurveDropper::ToneWhite}) {
    controls().setBoxState(curve_dropper_button(d), true);
    send(curve_dropper_action(d));
  }
  EXPECT_FALSE(controls().boxState(curve_dropper_button(CurveDropper::ToneBlack)));
  EXPECT_TRUE(controls().boxState(curve_dropper_button(CurveDropper::ToneWhite)));
  // Both tools were selected in turn, although only the second button is still on.
  EXPECT_EQ(tools.selected, (std::vector<int32_t>{4077, 4079}));
  controls().setBoxState(curve_dropper_button(CurveDropper::ToneWhite), false);
  send(curve_dropper_action(CurveDropper::ToneWhite));
  // The count is 1 after both steps, so going from one dropper to the other did not bring back the
  // earlier tool; only switching the last one off did.
  EXPECT_EQ(tools.returnedToLast, 1);
  EXPECT_FALSE(curves->curveDropperActive());
}

TEST_F(CurveControlsTest, OneUndoRestoresEveryCurveAndGammaOfAReset) {
  // Written straight into the settings, past the controls, so these edits leave no undo steps of
  // their own and a single undo has to bring them all back.
  settings().rgbCurve() = {0, 10, 128, 140, 255, 245};
  settings().CCurve() = {0, 0, 100, 120, 255, 255};
  settings().set_aCurveGamma(2.0f);
  settings().toneCurveRedCurve() = {0, 20, 255, 255};
  send(kResetAllCurves);
  for (CurveChannelType type : kCurvesFamily) {
    EXPECT_EQ(channel_knots(settings(), type), kIdentity) << type;
    EXPECT_EQ(channel_gamma(settings(), type), 1.0f) << type;
  }
  // The tone curves belong to the other editor, and this reset must leave them alone.
  EXPECT_EQ(settings().toneCurveRedCurve(), (SettingsCurve{0, 20, 255, 255}));
  EXPECT_EQ(processor->groups.back(), SettingsGroup::RGBAndLabCurves);
  ASSERT_TRUE(undo().undo());
  EXPECT_EQ(settings().rgbCurve(), (SettingsCurve{0, 10, 128, 140, 255, 245}));
  EXPECT_EQ(settings().CCurve(), (SettingsCurve{0, 0, 100, 120, 255, 255}));
  EXPECT_EQ(settings().aCurveGamma(), 2.0f);
  ASSERT_TRUE(undo().redo());
  EXPECT_EQ(settings().rgbCurve(), kIdentity);
  EXPECT_EQ(settings().aCurveGamma(), 1.0f);
}

TEST_F(CurveControlsTest, KnotUndoRestoresTheEditedChannelAfterAChannelChange) {
  // With the switch to custom settings already made and the history emptied, the knot is the only
  // step, which the check after the undo relies on.
  controller->switchToCustom();
  undo().removeAllActions();
  choose(kCurveChannelPopup, kDoCurveChannelChange, kCurveBlue);
  QVCurveView& view = curves->curveView();
  // The view's points lie one unit off the curve's values: a press at 101, 51 adds a knot at 100,
  // 50.
  view.mouseDown({101, 51}, {});
  EXPECT_EQ(settings().blueCurve(), (SettingsCurve{0, 0, 100, 50, 255, 255}));
  EXPECT_EQ(processor->groups.back(), SettingsGroup::RGBCurves);
  // The step has to remember the channel it edited. If undo used the channel now shown, it would
  // write to L* and leave the blue knot in place.
  choose(kCurveChannelPopup, kDoCurveChannelChange, kCurveLStar);
  int redraws = 0;
  // Installed after the channel change, so the count covers the undo alone: one redraw, even
  // though the restored channel is not the one shown.
  view.setRedrawHandler([&redraws] { ++redraws; });
  EXPECT_EQ(undo().undoActionName(), kCurveChangeUndoName);
  ASSERT_TRUE(undo().undo());
  EXPECT_FALSE(undo().canUndo());
  EXPECT_EQ(settings().blueCurve(), kIdentity);
  EXPECT_EQ(settings().LCurve(), kIdentity);
  EXPECT_EQ(redraws, 1);
  ASSERT_TRUE(undo().redo());
  EXPECT_EQ(settings().blueCurve(), (SettingsCurve{0, 0, 100, 50, 255, 255}));
}

// Without a prior switch to custom settings, the press makes that switch itself. Press, drag and
// switch must form one step, so a single undo returns to the camera default and empties the
// history. Redo brings back the knot where the drag left it, at 110, 60, not where it was pressed.
TEST_F(CurveControlsTest, AFirstEditAndItsSwitchToCustomSettingsUndoAsOneStep) {
  curves->curveView().mouseDown({101, 51}, {});
  curves->curveView().mouseDragged({111, 61}, {});
  EXPECT_EQ(controller->currentSettingsType(), kSettingsCustom);
  ASSERT_TRUE(undo().undo());
  EXPECT_FALSE(undo().canUndo());
  EXPECT_EQ(controller->currentSettingsType(), kSettingsCameraDefault);
  EXPECT_EQ(settings().rgbCurve(), kIdentity);
  ASSERT_TRUE(undo().redo());
  EXPECT_EQ(controller->currentSettingsType(), kSettingsCustom);
  EXPECT_EQ(settings().rgbCurve(), (SettingsCurve{0, 0, 110, 60, 255, 255}));
}

// The box starts on and goes off, then on again. Were the two toggles merged, the first undo would
// give on instead of off.
TEST_F(CurveControlsTest, EachUseEmbeddedToggleIsItsOwnUndoStep) {
  for (bool on : {false, true}) {
    controls().setBoxState(kUseEmbeddedToneCurveBox, on);
    send(kDoToneCurveUseEmbeddedChange);
  }
  ASSERT_TRUE(undo().undo());
  EXPECT_FALSE(settings().useEmbeddedToneCurve());
  EXPECT_FALSE(controls().boxState(kUseEmbeddedToneCurveBox));
  ASSERT_TRUE(undo().undo());
  EXPECT_TRUE(settings().useEmbeddedToneCurve());
  EXPECT_TRUE(controls().boxState(kUseEmbeddedToneCurveBox));
}

// The action flips the stored flag and then sets the box from it, without reading the box. Each
// editor has a flag of its own.
TEST_F(CurveControlsTest, DrawAllFlagsFlipWhateverTheBoxSays) {
  EXPECT_TRUE(curves->shouldDrawAllCurves());
  send(kDoDrawAllCurvesChange);
  EXPECT_FALSE(curves->shouldDrawAllCurves());
  EXPECT_FALSE(controls().boxState(kDrawAllCurvesBox));
  EXPECT_TRUE(curves->shouldDrawAllToneCurves());
}

TEST_F(CurveControlsTest, RefreshShowsTheShownChannelsGammaAndTheEmbeddedBox) {
  auto loaded = std::make_shared<QVSettings>();
  loaded->setToneCurveRGBCurveGamma(0.5f);
  loaded->setBlueCurveGamma(3.0f);
  loaded->setUseEmbeddedToneCurve(false);
  loaded->setTintMidtones(-12);
  // The gamma field shows the chosen channel only, so blue is picked to make 3.00 appear. The tone
  // curve editor is still on RGB and shows 0.50.
  choose(kCurveChannelPopup, kDoCurveChannelChange, kCurveBlue);
  // Emptied here so that the later check covers the loading alone: filling the controls must not
  // run their actions, which would report changes to the processor and add undo steps.
  processor->groups.clear();
  controller->setCurrentSettings(loaded, kSettingsCustom);
  EXPECT_EQ(controls().pair(kToneCurveGammaField).text, "0.50");
  EXPECT_EQ(controls().pair(kCurveGammaField).text, "3.00");
  EXPECT_FALSE(controls().boxState(kUseEmbeddedToneCurveBox));
  EXPECT_EQ(controls().pair("tintMidtonesText").text, "-12");
  EXPECT_EQ(controls().pair("tintMidtonesText").slider, -12.0);
  EXPECT_TRUE(processor->groups.empty());
  EXPECT_EQ(undo().undoActionName(), "Settings Change");  // no action ran
}

// The tint pairs name their undo steps after the white balance they fine-tune, tell the
// processor the adjustments changed, and their undo puts the old value back.
TEST_F(CurveControlsTest, TintPairsNameTheirUndoStepsAfterTheWhiteBalance) {
  struct Case {
    const char* field;
    const char* action;
    int32_t (QVSettings::*get)() const;
    const char* undoName;
  };
  const Case cases[] = {
      {"tintShadowsText", "doTintShadowsChange", &QVSettings::tintShadows, "White Balance Shadows"},
      {"tintMidtonesText", "doTintMidtonesChange", &QVSettings::tintMidtones,
       "White Balance Midtones"},
      {"tintHighlightsText", "doTintHighlightsChange", &QVSettings::tintHighlights,
       "White Balance Highlights"},
  };
  // Switched beforehand, so the undo in each round concerns the tint alone.
  controller->switchToCustom();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    controls().setSlider(c.field, 30);
    send(c.action);
    EXPECT_EQ((settings().*c.get)(), 30);
    EXPECT_EQ(controls().pair(c.field).text, "30");
    EXPECT_EQ(undo().undoActionName(), c.undoName);
    // Stops the test before the next line would read the last element of an empty list.
    ASSERT_FALSE(processor->groups.empty());
    EXPECT_EQ(processor->groups.back(), SettingsGroup::Adjustments);
    ASSERT_TRUE(undo().undo());
    EXPECT_EQ((settings().*c.get)(), 0);
  }
}

}  // namespace
