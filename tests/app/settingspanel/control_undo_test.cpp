#include <gtest/gtest.h>

#include "app/settingspanel/typed_fields.h"
#include "tests/app/settingspanel/panel_fixture.h"

namespace {

using panel_test::PanelTest;

class ControlUndoTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    // Custom already, so only the controls' own steps are recorded.
    controller_->switchToCustom();
    controller_->undoManager().removeAllActions();
  }
};

TEST_F(ControlUndoTest, ASliderDragIsOneUndoStep) {
  dragSlider("contrastText", "doContrastChange", {10, 25});
  UndoManager& undo = controller_->undoManager();
  EXPECT_EQ(undo.undoActionName(), "Contrast");
  ASSERT_TRUE(undo.undo());
  EXPECT_FALSE(undo.canUndo());
  EXPECT_EQ(settings().contrast(), 0);
  EXPECT_EQ(controls().pair("contrastText").text, "0");
  // Undo hands the keyboard to the field of the setting it changed.
  EXPECT_EQ(controls().focusedField(), "contrastText");
  ASSERT_TRUE(undo.redo());
  EXPECT_EQ(settings().contrast(), 25);
  EXPECT_EQ(controls().pair("contrastText").slider, 25);

  // A click that changes nothing leaves nothing pending and no step.
  dragSlider("contrastText", "doContrastChange", {25});
  EXPECT_FALSE(controller_->undoPending());
  ASSERT_TRUE(undo.undo());
  EXPECT_EQ(settings().contrast(), 0);
}

TEST_F(ControlUndoTest, TypingTheValueInForceRecordsNothing) {
  controls().setText("contrastText", "0");
  controller_->sendAction("doContrastChange", ControlSender::field());
  EXPECT_FALSE(controller_->undoManager().canUndo());
  EXPECT_FALSE(controller_->undoPending());
}

TEST_F(ControlUndoTest, UndoFormsOfThePopups) {
  UndoManager& undo = controller_->undoManager();
  // Filled without registering: a slider move then finds the record pending and records
  // nothing of its own; the slider's release registers the popup's step.
  choosePopup("contrastTypePopup", "doContrastTypeChange", 1);
  EXPECT_TRUE(controller_->undoPending());
  EXPECT_FALSE(undo.canUndo());
  dragSlider("fillLightText", "doFillLightChange", {12});
  EXPECT_EQ(undo.undoActionName(), "Contrast Type Change");
  ASSERT_TRUE(undo.undo());
  EXPECT_EQ(settings().contrastType(), 3);
  EXPECT_EQ(settings().fillLight(), 12);
  EXPECT_FALSE(undo.canUndo());

  // Always registered: replaces what is pending.
  choosePopup("brightnessTypePopup", "doBrightnessTypeChange", 0);
  choosePopup("exposureTypePopup", "doExposureTypeChange", 2);
  EXPECT_FALSE(controller_->undoPending());
  EXPECT_EQ(undo.undoActionName(), "Exposure Type");
  ASSERT_TRUE(undo.undo());
  EXPECT_EQ(settings().exposureType(), 1);
  EXPECT_EQ(controls().popup("exposureTypePopup").selectedTag, 1);
  EXPECT_FALSE(undo.canUndo());
  EXPECT_EQ(settings().brightnessType(), 0);
}

TEST_F(ControlUndoTest, UndoAndRedoAcrossTwoImagesKeepEachImagesValues) {
  auto a = std::make_shared<QVImageDocument>();
  auto b = std::make_shared<QVImageDocument>();
  controller_->imageLoaded(a);
  moveSlider("contrastText", "doContrastChange", 10);
  controller_->imageLoaded(b);
  moveSlider("contrastText", "doContrastChange", 20);
  moveSlider("hueText", "doHueChange", -30);
  EXPECT_EQ(&controller_->undoManager(), &b->undoManager());

  controller_->imageLoaded(a);
  EXPECT_EQ(controls().pair("contrastText").text, "10");
  ASSERT_TRUE(controller_->undoManager().undo());  // Contrast on A
  EXPECT_EQ(a->currentSettings()->contrast(), 0);
  EXPECT_EQ(b->currentSettings()->contrast(), 20);

  controller_->imageLoaded(b);
  EXPECT_EQ(controls().pair("contrastText").text, "20");
  ASSERT_TRUE(controller_->undoManager().undo());  // Hue on B
  ASSERT_TRUE(controller_->undoManager().undo());  // Contrast on B
  EXPECT_EQ(b->currentSettings()->hue(), 0);
  EXPECT_EQ(b->currentSettings()->contrast(), 0);
  EXPECT_EQ(a->currentSettings()->contrast(), 0);
  ASSERT_TRUE(controller_->undoManager().redo());
  EXPECT_EQ(b->currentSettings()->contrast(), 20);
  EXPECT_EQ(controls().pair("contrastText").text, "20");

  controller_->imageLoaded(a);
  ASSERT_TRUE(controller_->undoManager().redo());
  EXPECT_EQ(a->currentSettings()->contrast(), 10);
  EXPECT_EQ(b->currentSettings()->contrast(), 20);
}

// A step filled on one image and left pending would otherwise land on the next image's
// history, where undoing it would write the first image's value into the second.
TEST_F(ControlUndoTest, APendingStepNeverLandsOnAnotherImagesHistory) {
  auto a = std::make_shared<QVImageDocument>();
  auto b = std::make_shared<QVImageDocument>();
  controller_->imageLoaded(a);
  a->undoManager().removeAllActions();
  controller_->sliderMousePressed();
  moveSlider("contrastText", "doContrastChange", 15);
  EXPECT_TRUE(controller_->undoPending());
  controller_->imageLoaded(b);
  EXPECT_FALSE(controller_->undoPending());
  controller_->sliderMouseReleased();
  EXPECT_FALSE(b->undoManager().canUndo());
  moveSlider("saturationText", "doSaturationChange", 5);
  EXPECT_EQ(b->undoManager().undoActionName(), "Saturation");
  ASSERT_TRUE(b->undoManager().undo());
  ASSERT_TRUE(b->undoManager().undo());  // the switch to custom settings
  EXPECT_FALSE(b->undoManager().canUndo());
  EXPECT_EQ(a->currentSettings()->contrast(), 15);
}

// The preview follows every keystroke, but the history gets one step per committed value.
TEST_F(ControlUndoTest, ATypedValueIsOneStepOnceCommitted) {
  UndoManager& undo = controller_->undoManager();
  for (const char* typed : {"5", "50"}) controlTextDidChange(*controller_, "contrastText", typed);
  EXPECT_EQ(settings().contrast(), 50);
  EXPECT_TRUE(controller_->typedValueUncommitted());
  EXPECT_FALSE(undo.canUndo());
  controller_->commitTypedValue();
  EXPECT_FALSE(controller_->typedValueUncommitted());
  EXPECT_EQ(undo.undoActionName(), "Contrast");
  ASSERT_TRUE(controller_->undo());
  EXPECT_EQ(settings().contrast(), 0);
  EXPECT_FALSE(undo.canUndo());
  ASSERT_TRUE(controller_->redo());
  EXPECT_EQ(settings().contrast(), 50);

  // Undo commits a value still being typed and takes it back whole.
  for (const char* typed : {"-", "-3", "-30"})
    controlTextDidChange(*controller_, "saturationText", typed);
  ASSERT_TRUE(controller_->undo());
  EXPECT_EQ(settings().saturation(), 0);
  EXPECT_EQ(settings().contrast(), 50);

  // Typing taken back to the value it started from leaves no step.
  for (const char* typed : {"7", "50"}) controlTextDidChange(*controller_, "contrastText", typed);
  controller_->commitTypedValue();
  EXPECT_EQ(undo.undoActionName(), "Contrast");
  ASSERT_TRUE(controller_->undo());
  EXPECT_EQ(settings().contrast(), 0);
}

TEST_F(ControlUndoTest, ASliderDragAfterTypingIsAStepOfItsOwn) {
  controlTextDidChange(*controller_, "contrastText", "20");
  dragSlider("hueText", "doHueChange", {-10, -30});
  UndoManager& undo = controller_->undoManager();
  EXPECT_EQ(undo.undoActionName(), "Hue");
  ASSERT_TRUE(controller_->undo());
  EXPECT_EQ(settings().hue(), 0);
  EXPECT_EQ(settings().contrast(), 20);
  EXPECT_EQ(undo.undoActionName(), "Contrast");
}

// The sequence: focus sits in one field, and undo of another setting leaves it there.
TEST_F(ControlUndoTest, UndoAndRedoLeaveTheFocusWhereItIs) {
  moveSlider("contrastText", "doContrastChange", 30);
  ASSERT_EQ(controls().focusedField(), "contrastText");
  controls().focusField("exposureText");
  ASSERT_TRUE(controller_->undo());
  EXPECT_EQ(settings().contrast(), 0);
  EXPECT_EQ(controls().focusedField(), "exposureText");
  ASSERT_TRUE(controller_->redo());
  EXPECT_EQ(settings().contrast(), 30);
  EXPECT_EQ(controls().focusedField(), "exposureText");
  // Other changes still take the focus to their field.
  moveSlider("hueText", "doHueChange", 5);
  EXPECT_EQ(controls().focusedField(), "hueText");
}

TEST_F(ControlUndoTest, AValueTypedBeforeTheImageChangesStaysWithItsImage) {
  auto a = std::make_shared<QVImageDocument>();
  auto b = std::make_shared<QVImageDocument>();
  controller_->imageLoaded(a);
  a->undoManager().removeAllActions();
  controlTextDidChange(*controller_, "contrastText", "15");
  controller_->imageLoaded(b);
  EXPECT_FALSE(controller_->typedValueUncommitted());
  EXPECT_EQ(a->undoManager().undoActionName(), "Contrast");
  EXPECT_FALSE(b->undoManager().canUndo());
  controller_->imageLoaded(a);
  ASSERT_TRUE(controller_->undo());
  EXPECT_EQ(a->currentSettings()->contrast(), 0);
}

}  // namespace
