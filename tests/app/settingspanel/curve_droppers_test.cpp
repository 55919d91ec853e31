/*
 * Clicks curve droppers on a live panel and checks what each click leaves behind: the knots in the
 * settings, the selected knot, the undo stack and the settings group sent to the processor. The
 * last argument of apply_curve_dropper decides the target: with true the black, white and free
 * points edit the curve now shown, with false the red, green and blue curves, each from its own
 * channel of the pick. So a test first picks the shown curve with showTone or showCurve, then
 * clicks. Curves are flat lists of x, y pairs, and a selected index counts numbers rather than
 * knots.
 */
#include "app/settingspanel/curve_droppers.h"

#include <gtest/gtest.h>

#include "tests/app/settingspanel/curve_panel_fixture.h"
#include "tests/app/settingspanel/identity_curve.h"

namespace {

using curve_test::CurvePanelTest;

// 16-bit values for levels in curve units (level x 257).
uint16_t at(int level) { return static_cast<uint16_t>(level * 257); }

class CurveDroppersTest : public CurvePanelTest {
 protected:
  void SetUp() override {
    CurvePanelTest::SetUp();
    // Switching to custom can record an undo step of its own. It is done here and the stack is
    // then emptied, so canUndo() in the tests answers only for the dropper clicks.
    controller->switchToCustom();
    undo().removeAllActions();
  }
  void showTone(int32_t type) { choose(kToneCurveChannelPopup, kDoToneCurveChannelChange, type); }
  void showCurve(int32_t type) { choose(kCurveChannelPopup, kDoCurveChannelChange, type); }
};

TEST_F(CurveDroppersTest, BlackPointMovesTheShownCurveOrEachColourCurve) {
  const CurvePick pick{at(30), at(20), at(40)};
  showTone(kToneCurveMaster);
  // The shown master gets a single input, 20, the lowest of the picked 30, 20 and 40. Only the x
  // of the first knot moves; its output stays 0.
  apply_curve_dropper(*curves, CurveDropper::ToneBlack, pick, true);
  EXPECT_EQ(settings().toneCurveRGBCurve(), (SettingsCurve{20, 0, 255, 255}));
  EXPECT_EQ(settings().toneCurveRedCurve(), kIdentity);
  EXPECT_EQ(curves->toneCurveView().selectedKnotIndex(), 0u);
  // Now each colour curve takes its own channel: red 30, green 20, blue 40.
  apply_curve_dropper(*curves, CurveDropper::ToneBlack, pick, false);
  EXPECT_EQ(settings().toneCurveRGBCurve(), (SettingsCurve{20, 0, 255, 255}));
  EXPECT_EQ(settings().toneCurveRedCurve(), (SettingsCurve{30, 0, 255, 255}));
  EXPECT_EQ(settings().toneCurveGreenCurve(), (SettingsCurve{20, 0, 255, 255}));
  EXPECT_EQ(settings().toneCurveBlueCurve(), (SettingsCurve{40, 0, 255, 255}));
  EXPECT_EQ(processor->groups.back(), SettingsGroup::ToneCurves);
  // The three curves of the second click undo together.
  ASSERT_TRUE(undo().undo());
  EXPECT_EQ(settings().toneCurveRedCurve(), kIdentity);
  EXPECT_EQ(settings().toneCurveBlueCurve(), kIdentity);
  // The master's 20 comes from the first click, which is a separate undo step and so survives this
  // undo.
  EXPECT_EQ(settings().toneCurveRGBCurve(), (SettingsCurve{20, 0, 255, 255}));
}

TEST_F(CurveDroppersTest, WhitePointOnTheMasterTakesTheLargestValue) {
  showCurve(kCurveRGBMaster);
  // The middle knot is there to show that interior inputs are rescaled along with the white end.
  settings().rgbCurve() = {0, 0, 100, 120, 255, 255};
  apply_curve_dropper(*curves, CurveDropper::CurveWhite, {at(200), at(210), at(190)}, true);
  const SettingsCurve& knots = settings().rgbCurve();
  EXPECT_EQ(knots[4], 210.0);
  // With the first knot at 0, the middle input shrinks by 210/255, from 100 to about 82.35.
  EXPECT_NEAR(knots[2], 100.0 * 210.0 / 255.0, 1e-4);
  // Index 4 is the x of the third knot, as each knot takes two places in the list.
  EXPECT_EQ(curves->curveView().selectedKnotIndex(), 4u);
  EXPECT_EQ(processor->groups.back(), SettingsGroup::RGBAndLabCurves);
}

TEST_F(CurveDroppersTest, LabChannelsTakeTheirOwnLevels) {
  showCurve(kCurveAStar);
  // The pick carries a second triple beside the colour levels. The a curve must take 70 from that
  // triple, not one of the tens.
  CurvePick pick{at(10), at(10), at(10), at(60), at(70), at(80)};
  apply_curve_dropper(*curves, CurveDropper::CurveBlack, pick, true);
  EXPECT_EQ(settings().aCurve()[0], 70.0);
  EXPECT_EQ(settings().rgbCurve(), kIdentity);
}

TEST_F(CurveDroppersTest, GrayPointMapsEachChannelToGreenOrToMiddleGray) {
  showTone(kToneCurveMaster);
  // With true the knot's output is the green level, here 100, and the three colour curves are
  // edited although the master is shown.
  apply_curve_dropper(*curves, CurveDropper::ToneGray, {at(100), at(100), at(100)}, true);
  for (CurveChannelType type : {kToneCurveRed, kToneCurveGreen, kToneCurveBlue}) {
    EXPECT_EQ(channel_knots(settings(), type), (SettingsCurve{0, 0, 100, 100, 255, 255}));
  }
  EXPECT_EQ(curves->toneCurveView().selectedKnotIndex(), kNoKnot);
  // Selected by hand so that the check after the next click can tell that this form of the click
  // leaves the selection alone.
  curves->toneCurveView().setSelectedKnotIndex(0);
  // Back to identity, or the (100, 100) knots of the first click would still be in the lists
  // compared below.
  for (CurveChannelType type : {kToneCurveRed, kToneCurveGreen, kToneCurveBlue})
    channel_knots(settings(), type) = kIdentity;
  // With false the output is 127 and the input is the channel scaled by 127 over the mean of the
  // pick: 100 x 127 / 100 = 127.
  apply_curve_dropper(*curves, CurveDropper::ToneGray, {at(100), at(100), at(100)}, false);
  for (CurveChannelType type : {kToneCurveRed, kToneCurveGreen, kToneCurveBlue}) {
    EXPECT_EQ(channel_knots(settings(), type), (SettingsCurve{0, 0, 127, 127, 255, 255}));
  }
  EXPECT_EQ(curves->toneCurveView().selectedKnotIndex(), 0u);
  // Red above 255/127 times the mean: its knot stops at the top input.
  apply_curve_dropper(*curves, CurveDropper::CurveGray, {at(250), at(10), at(10)}, false);
  // The mean of 250, 10 and 10 is 90, so red's input would be 250 x 127 / 90, about 353. Held to
  // 255 it meets the end knot, whose output becomes 127 instead of a new knot being added.
  EXPECT_EQ(settings().redCurve(), (SettingsCurve{0, 0, 255, 127}));
  EXPECT_EQ(processor->groups.back(), SettingsGroup::RGBCurves);
}

TEST_F(CurveDroppersTest, GrayPointKeepsInputsInOrderAndSkipsABlackPick) {
  settings().redCurve() = {0, 0, 60, 200, 255, 255};
  // Placed by output, the knot (90, 127) would go before (60, 200): it goes by input instead.
  apply_curve_dropper(*curves, CurveDropper::CurveGray, {at(60), at(60), at(60)}, false);
  EXPECT_TRUE(is_valid_knot_list(settings().redCurve()));
  EXPECT_EQ(settings().redCurve(), (SettingsCurve{0, 0, 60, 200, 127, 127, 255, 255}));
  const SettingsCurve before = settings().greenCurve();
  // A pick of zeros has a mean of 0, so there is no ratio to scale by, and the curve must stay as
  // the previous click left it.
  apply_curve_dropper(*curves, CurveDropper::CurveGray, {0, 0, 0}, false);
  EXPECT_EQ(settings().greenCurve(), before);
}

TEST_F(CurveDroppersTest, FreePointSelectsANearKnotOrAddsOneOnTheCurve) {
  showTone(kToneCurveMaster);
  settings().toneCurveRGBCurve() = {0, 0, 100, 150, 255, 255};
  // The picked levels lie within 3 units of the knot at 100, close enough to select that knot
  // rather than add another beside it.
  apply_curve_dropper(*curves, CurveDropper::TonePoint, {at(102), at(101), at(103)}, true);
  EXPECT_EQ(settings().toneCurveRGBCurve(), (SettingsCurve{0, 0, 100, 150, 255, 255}));
  EXPECT_EQ(curves->toneCurveView().selectedKnotIndex(), 2u);
  // The click leaves an undo step even though the knots did not change.
  EXPECT_TRUE(undo().canUndo());
  apply_curve_dropper(*curves, CurveDropper::TonePoint, {at(200), at(200), at(200)}, true);
  const SettingsCurve& tone = settings().toneCurveRGBCurve();
  ASSERT_EQ(tone.size(), 8u);
  EXPECT_EQ(tone[4], 200.0);
  // The expected height is computed from the old knots, because the list in the settings already
  // contains the new one.
  EXPECT_NEAR(tone[5], interpolated_curve_y({0, 0, 100, 150, 255, 255}, 200.0), 1e-9);
  EXPECT_EQ(curves->toneCurveView().selectedKnotIndex(), 4u);
  // The curves' free point stands half a unit to the right of the tone curves'.
  showCurve(kCurveRed);
  // The red curve reads only the red level of the pick; 200 plus the half unit gives 200.5.
  apply_curve_dropper(*curves, CurveDropper::CurvePoint, {at(200), at(0), at(0)}, true);
  EXPECT_EQ(settings().redCurve()[2], 200.5);
  EXPECT_EQ(curves->curveView().selectedKnotIndex(), 2u);
}

TEST_F(CurveDroppersTest, FreePointOnChromaChangesNothing) {
  showCurve(kCurveChroma);
  // Choosing the channel may already have notified the processor, so the record is cleared to
  // cover the click alone.
  processor->groups.clear();
  apply_curve_dropper(*curves, CurveDropper::CurvePoint, {at(100), at(100), at(100)}, true);
  EXPECT_EQ(settings().CCurve(), kIdentity);
  EXPECT_FALSE(undo().canUndo());
  EXPECT_TRUE(processor->groups.empty());
}

TEST_F(CurveDroppersTest, FreePointOnEveryColourCurveSelectsTheShownOne) {
  showCurve(kCurveGreen);
  // Each colour curve gains a knot at its own level plus 0.5, while the master stays out of it.
  apply_curve_dropper(*curves, CurveDropper::CurvePoint, {at(50), at(150), at(200)}, false);
  EXPECT_EQ(settings().redCurve()[2], 50.5);
  EXPECT_EQ(settings().greenCurve()[2], 150.5);
  EXPECT_EQ(settings().blueCurve()[2], 200.5);
  EXPECT_EQ(curves->curveView().selectedKnotIndex(), 2u);
  EXPECT_EQ(settings().rgbCurve(), kIdentity);
}

}  // namespace
