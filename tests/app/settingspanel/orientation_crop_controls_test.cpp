// The orientation and crop controls: custom orientation, quarter turns mirrored by one flip,
// the straighten angle and tool, flips, crop on and off, rectangles and their undo, the aspect
// constraints and the custom ratio, the size text, and what the image window is told.
#include "app/settingspanel/orientation_crop_controls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/imagewindow/cursor_tools.h"
#include "app/settingspanel/tool_buttons.h"
#include "app/settingspanel/typed_fields.h"
#include "tests/app/settingspanel/presets_panel_fixture.h"

namespace {

// Takes the place of the image window and notes what it is told. Setup runs switchToCustom with
// this window attached, so entries may exist before a test begins; tests look at the last crop or
// compare counts around a step.
struct RecordingWindow : CropWindowPort {
  void imageOrientationChanged() override { ++orientationChanges; }
  void setupCrop(bool applyCrop, int32_t constraint, const QVRect& rect) override {
    crops.push_back({applyCrop, constraint, rect});
  }
  struct Crop {
    bool applyCrop;
    int32_t constraint;
    QVRect rect;
  };
  int orientationChanges = 0;
  std::vector<Crop> crops;
};

// Notes both kinds of call in one list so that their order can be checked. A return to the last
// tool carries no tag and is noted as 0.
struct RecordingTools : CursorToolSwitch {
  void selectCursorToolInImageWindows(int32_t toolTag) override { tools.push_back(toolTag); }
  void selectLastCursorToolInImageWindows() override { tools.push_back(0); }
  std::vector<int32_t> tools;
};

class OrientationCropControlsTest : public settingspanel_test::PanelPaneTest {
 protected:
  // The order counts. The controls are added before updateSettingsWindow runs and before core()
  // looks them up. The window is attached after that first refresh, which therefore leaves no
  // entry in its records. The undo list is cleared last, so that setup leaves no step behind.
  void SetUp() override {
    PanelPaneTest::SetUp();
    addToolButtons(*controller_);
    addOrientationCropControls(*controller_);
    controller_->updateSettingsWindow();
    core().setWindow(window_);
    controller_->setCursorTools(&tools_);
    // The steps below are the test's own: the panel's settings are the custom ones already.
    controller_->switchToCustom();
    undo().removeAllActions();
  }
  OrientationCropControls& core() { return *OrientationCropControls::of(*controller_); }
  // The box is set first because the action carries no value: the new state has to be in the box
  // when the action arrives.
  void click(const char* box, const char* action, bool on) {
    controls().setBoxState(box, on);
    send(action);
  }
  UndoManager& undo() { return controller_->undoManager(); }
  const std::string& sizeText() { return controls().label(kCroppedImageSizeText); }

  // Handed to the controls in SetUp; the fixture keeps its own reference so that tests can read
  // the records.
  std::shared_ptr<RecordingWindow> window_ = std::make_shared<RecordingWindow>();
  RecordingTools tools_;
};

// A right turn adds 90 and a left turn takes 90 away, wrapped into 0 to 270, with -1 counted as 0.
// One flip reverses the direction and two cancel out. So -1 turned right gives 90, but 270 under a
// horizontal flip; 270 turned right wraps to 0; and 90 turned left under a vertical flip gives
// 180.
TEST_F(OrientationCropControlsTest, QuarterTurnsFollowTheFlips) {
  struct Case {
    float stored;
    bool flipH, flipV, right;
    float expected;
  };
  const Case cases[] = {
      {-1, false, false, true, 90},  {-1, true, false, true, 270}, {-1, true, true, true, 90},
      {0, false, false, false, 270}, {270, false, false, true, 0}, {90, false, true, false, 180},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    settings().setRotationDegrees(c.stored);
    // The flips are put on the boxes and not into the settings, so the turn takes its direction
    // from what the boxes show.
    controls().setBoxState(kFlipHorizontalBox, c.flipH);
    controls().setBoxState(kFlipVerticalBox, c.flipV);
    c.right ? core().rotateRight90() : core().rotateLeft90();
    EXPECT_EQ(settings().rotationDegrees(), c.expected);
    EXPECT_EQ(controls().popup(kRotationPopup).selectedTag, static_cast<int32_t>(c.expected));
    EXPECT_TRUE(settings().useCustomOrientation());
  }
  EXPECT_GT(window_->orientationChanges, 0);
}

TEST_F(OrientationCropControlsTest, ARotationTurnsCustomOrientationOnInOneStep) {
  EXPECT_FALSE(controls().popup(kRotationPopup).enabled);
  choosePopup(kRotationPopup, kDoRotationChange, 180);
  EXPECT_TRUE(settings().useCustomOrientation());
  EXPECT_EQ(settings().rotationDegrees(), 180.0f);
  EXPECT_TRUE(controls().boxEnabled(kFlipHorizontalBox));
  // One undo has to take back both the rotation, to its former -1, and the switch to custom
  // orientation. The empty list after it proves that they were not two steps.
  ASSERT_TRUE(undo().undo());
  EXPECT_FALSE(settings().useCustomOrientation());
  EXPECT_EQ(settings().rotationDegrees(), -1.0f);
  EXPECT_FALSE(controls().boxState(kUseCustomOrientationBox));
  EXPECT_FALSE(undo().canUndo());

  // The item already chosen records nothing.
  choosePopup(kRotationPopup, kDoRotationChange, 90);
  // The first choice of 90 is a real change and records a step; clearing the list leaves the
  // repeated choice on its own.
  undo().removeAllActions();
  choosePopup(kRotationPopup, kDoRotationChange, 90);
  EXPECT_FALSE(undo().canUndo());
  // Custom orientation off keeps the rotation.
  click(kUseCustomOrientationBox, kDoUseCustomOrientationChange, false);
  EXPECT_EQ(settings().rotationDegrees(), 90.0f);
  EXPECT_FALSE(controls().pair(kRotationAdjustmentText).enabled);
}

// An angle past the limit is held to 45 or -45 and the field is rewritten with two decimals, so 50
// shows as 45.00. Otherwise the text stays as typed: +3,5 is stored as 3.5, and abc stays on show
// while 0 is stored.
TEST_F(OrientationCropControlsTest, TheStraightenAngleIsHeldWithin45Degrees) {
  struct Case {
    std::string text;
    float stored;
    std::string shown;
  };
  // The order matters to the undo below: abc leaves 0 just before -46 is held to -45, so one undo
  // goes from -45 back to 0.
  const Case cases[] = {
      {"50", 45, "45.00"}, {"+3,5", 3.5f, "+3,5"}, {"abc", 0, "abc"}, {"-46", -45, "-45.00"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    type(kRotationAdjustmentText, "doRotationAdjustmentChange", c.text);
    EXPECT_EQ(settings().rotationAdjustmentDegrees(), c.stored);
    EXPECT_EQ(controls().pair(kRotationAdjustmentText).text, c.shown);
  }
  EXPECT_TRUE(settings().useCustomOrientation());
  EXPECT_TRUE(controls().boxState(kUseCustomOrientationBox));
  EXPECT_EQ(undo().undoActionName(), "Rotation Adjustment Change");
  ASSERT_TRUE(undo().undo());
  EXPECT_EQ(settings().rotationAdjustmentDegrees(), 0.0f);
  // Undo writes the number back with two decimals; the typed abc does not return.
  EXPECT_EQ(controls().pair(kRotationAdjustmentText).text, "0.00");
}

// The line's angle is added to the straighten angle. Past 45 either way, a quarter turn moves into
// the rotation and the rest is reduced by it: 20 + 30 = 50 becomes 90 and -40, and -20 - 30 = -50
// becomes 270 and 40. The sum 10 + 5 = 15 is within the limit, so the rotation stays at -1.
TEST_F(OrientationCropControlsTest, AStraightenLinePastTheLimitBecomesAQuarterTurn) {
  struct Case {
    float angle, line, stored, rotation;
  };
  for (const Case c : {Case{20, 30, -40, 90}, Case{-20, -30, 40, 270}, Case{10, 5, 15, -1}}) {
    SCOPED_TRACE(c.line);
    // Both values are set straight in the settings, so a turn made by one case does not carry into
    // the next.
    settings().setRotationDegrees(-1);
    settings().setRotationAdjustmentDegrees(c.angle);
    core().offsetRotationBy(c.line);
    EXPECT_EQ(settings().rotationAdjustmentDegrees(), c.stored);
    EXPECT_EQ(settings().rotationDegrees(), c.rotation);
  }
}

// Unlike a rotation, a flip does not turn custom orientation on. It records a step under its own
// name when the state changes, and nothing when the same state is sent again.
TEST_F(OrientationCropControlsTest, FlipsAreStepsOfTheirOwn) {
  click(kFlipHorizontalBox, kDoHorizontalFlipChange, true);
  EXPECT_TRUE(settings().flipHorizontal());
  EXPECT_FALSE(settings().useCustomOrientation());
  EXPECT_EQ(undo().undoActionName(), "Horizontal Flip");
  undo().removeAllActions();
  click(kFlipHorizontalBox, kDoHorizontalFlipChange, true);
  EXPECT_FALSE(undo().canUndo());
  click(kFlipVerticalBox, kDoVerticalFlipChange, true);
  ASSERT_TRUE(undo().undo());
  EXPECT_FALSE(settings().flipVertical());
  EXPECT_FALSE(controls().boxState(kFlipVerticalBox));
}

// The two buttons exclude each other, so pressing crop releases straighten. That release must not
// make a call of its own: the list holds straighten, crop, and then a single 0 for switching crop
// off by hand.
TEST_F(OrientationCropControlsTest, CursorButtonsSwitchTheWindowsTool) {
  click(kStraightenButton, kDoStraightenCursorButtonClick, true);
  click(kCropButton, kDoCropCursorButtonClick, true);
  EXPECT_FALSE(controls().boxState(kStraightenButton));
  click(kCropButton, kDoCropCursorButtonClick, false);
  const std::vector<int32_t> expected = {kCursorToolTagBase + kToolStraighten,
                                         kCursorToolTagBase + kToolCrop, 0};
  EXPECT_EQ(tools_.tools, expected);
}

// Four steps are recorded before the undos: the rectangle, crop off, crop on and clear. They come
// back in reverse order. The rectangle's step also carries the crop switch, so undoing it turns
// crop off and the redo restores both.
TEST_F(OrientationCropControlsTest, CropRectanglesAndTheirUndo) {
  EXPECT_EQ(sizeText(), kNoImageSizeText);
  core().setCropRect({10, 20, 300.4, 199.5});
  EXPECT_TRUE(settings().applyCrop());
  EXPECT_TRUE(controls().boxState(kApplyCropBox));
  EXPECT_TRUE(controls().popup(kConstrainCropPopup).enabled);
  // The text rounds to whole pixels, 300.4 to 300 and 199.5 to 200, while the stored rectangle
  // keeps its fractions for the later checks.
  EXPECT_EQ(sizeText(), "300 x 200");
  EXPECT_EQ(undo().undoActionName(), "Crop Change");
  EXPECT_TRUE(window_->crops.back().applyCrop);

  // Off and on again keeps the rectangle.
  click(kApplyCropBox, kDoApplyCropChange, false);
  EXPECT_EQ(sizeText(), kNoImageSizeText);
  click(kApplyCropBox, kDoApplyCropChange, true);
  EXPECT_EQ(sizeText(), "300 x 200");
  EXPECT_EQ(settings().cropRect().width, 300.4);

  // Clear keeps crop on with an empty rectangle.
  send(kDoClearCrop);
  EXPECT_TRUE(settings().applyCrop());
  EXPECT_EQ(settings().cropRect(), QVRect{});
  ASSERT_TRUE(undo().undo());
  EXPECT_EQ(settings().cropRect().height, 199.5);
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(undo().undo());  // the crop box off and on
  // Undoing the first rectangle puts crop off again.
  ASSERT_TRUE(undo().undo());
  EXPECT_FALSE(settings().applyCrop());
  EXPECT_FALSE(controls().boxState(kApplyCropBox));
  EXPECT_FALSE(undo().canUndo());
  ASSERT_TRUE(undo().redo());
  EXPECT_TRUE(settings().applyCrop());
  EXPECT_EQ(settings().cropRect().x, 10);

  // With crop off, clearing an empty rectangle changes nothing but still tells the window.
  click(kApplyCropBox, kDoApplyCropChange, false);
  // The redo left a rectangle in the settings. Emptying it directly, and then the undo list,
  // leaves the clear action with nothing to change.
  settings().setCropRect({});
  undo().removeAllActions();
  const size_t told = window_->crops.size();
  send(kDoClearCrop);
  EXPECT_FALSE(settings().applyCrop());
  EXPECT_FALSE(undo().canUndo());
  EXPECT_EQ(window_->crops.size(), told + 1);
}

// The ratio is the short side over the long one in these cases: code 7 gives 5/7, about 0.714, and
// a custom 16 and 9 give 9/16 = 0.5625. Codes 0, 1 and 50 give 0, as does a custom pair whose
// second value is 0.
TEST_F(OrientationCropControlsTest, ConstraintRatios) {
  // The floats are compared exactly, so a new row needs enough digits to name the same float as
  // the result.
  const std::pair<int32_t, float> fixed[] = {
      {1, 0}, {0, 0},           {50, 0},           {2, 0.6666667f},
      {3, 1}, {7, 0.71428573f}, {12, 0.77272725f}, {10, 0.64705884f}};
  for (const auto& [code, ratio] : fixed)
    EXPECT_EQ(core().constrainCropRatioForTag(code), ratio) << code;
  settings().setCustomCropVal1(16);
  settings().setCustomCropVal2(9);
  EXPECT_EQ(core().constrainCropRatioForTag(kCropConstraintCustom), 0.5625f);
  settings().setCustomCropVal2(0);
  EXPECT_EQ(core().constrainCropRatioForTag(kCropConstraintCustom), 0.0f);
  // The image constraint takes its ratio from the loaded document. Smaller over larger side makes
  // it the same for portrait and landscape.
  const auto document = openImage("Body A");
  controller_->imageLoaded(document);
  const QVSize size = document->imageSize();
  EXPECT_EQ(core().constrainCropRatioForTag(kCropConstraintImage),
            static_cast<float>(std::min(size.width, size.height) /
                               std::max(size.width, size.height)));
  // No crop rectangle has been set in this test, so the size text gives the whole image.
  EXPECT_EQ(sizeText(), std::to_string(static_cast<int>(size.width)) + " x " +
                            std::to_string(static_cast<int>(size.height)));
}

// Values are rounded to hundredths before they are stored: 1.234 gives 1.23 and 1.235 gives 1.24,
// while 1,2351 is read with a decimal comma and gives 1.24. Choosing a constraint leaves no undo
// step either, which the two canUndo checks cover.
TEST_F(OrientationCropControlsTest, TheCustomRatioIsKeptInHundredthsWithoutUndo) {
  controller_->imageLoaded(openImage("Body A"));
  // Repeats the end of SetUp after the image is loaded, so that no step from the load can upset
  // the canUndo checks.
  controller_->switchToCustom();
  undo().removeAllActions();
  choosePopup(kConstrainCropPopup, kDoConstrainCropChange, kCropConstraintCustom);
  EXPECT_EQ(settings().cropConstrainType(), kCropConstraintCustom);
  EXPECT_TRUE(core().customRatioShown());
  EXPECT_EQ(controls().label(kCustomCropText1), "1");
  struct Case {
    const char* text;
    float stored;
  };
  for (const Case c : {Case{"1.234", 1.23f}, Case{"1.235", 1.24f}, Case{"1,2351", 1.24f}}) {
    // The ratio field is held as a label. Its text goes in first, because the action that follows
    // carries no value.
    controls().setLabel(kCustomCropText1, c.text);
    send(kCustomCropVal1Changed);
    EXPECT_EQ(settings().customCropVal1(), c.stored) << c.text;
  }
  EXPECT_FALSE(undo().canUndo());
  choosePopup(kConstrainCropPopup, kDoConstrainCropChange, 4);
  EXPECT_FALSE(core().customRatioShown());
  EXPECT_EQ(window_->crops.back().constraint, 4);
  EXPECT_FALSE(undo().canUndo());
}

// The values are picked to show how each control displays them: 270.5 selects the item tagged 270,
// -2.25 keeps two decimals, and 2.5 appears without a padding zero.
TEST_F(OrientationCropControlsTest, TheRefreshShowsTheSettingsWithoutActions) {
  auto shown = settings().copyWithZone();
  shown->setUseCustomOrientation(true);
  shown->setRotationDegrees(270.5f);
  shown->setRotationAdjustmentDegrees(-2.25f);
  shown->setApplyCrop(true);
  shown->setCropRect({0, 0, 40, 30});
  shown->setCropConstrainType(kCropConstraintCustom);
  shown->setCustomCropVal2(2.5f);
  undo().removeAllActions();
  // The window may have been told before this point, so the refresh is measured as exactly one
  // call more.
  const int told = window_->orientationChanges;
  controller_->setCurrentSettings(shown, kSettingsCustom);
  EXPECT_EQ(controls().popup(kRotationPopup).selectedTag, 270);
  EXPECT_EQ(controls().pair(kRotationAdjustmentText).text, "-2.25");
  EXPECT_TRUE(controls().boxEnabled(kFlipVerticalBox));
  EXPECT_TRUE(controls().boxEnabled(kClearCropButton));
  EXPECT_TRUE(core().customRatioShown());
  EXPECT_EQ(controls().label(kCustomCropText2), "2.5");
  EXPECT_EQ(sizeText(), "40 x 30");
  EXPECT_EQ(window_->orientationChanges, told + 1);
  EXPECT_EQ(undo().undoActionName(), "Settings Change");
  // The refresh took the shown item as the current one.
  undo().removeAllActions();
  // The settings hold 270.5 while the popup stands on 270. Choosing 270 again is judged by the
  // item, so the half degree does not count as a change.
  choosePopup(kRotationPopup, kDoRotationChange, 270);
  EXPECT_FALSE(undo().canUndo());
}

}  // namespace
