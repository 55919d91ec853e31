/*
 * Checks the path from a tone control to its setting and back: a slider's action stores the value,
 * records an undo step and sends the processor the group it belongs to, while undo and newly
 * chosen settings rewrite the controls. The two directions must stay apart, because a refresh that
 * fired control actions would add undo steps and messages of its own. Sliders are moved through
 * the fixture; typed exposure goes in as text, followed by the action and a commit.
 */
#include "app/settingspanel/tone_controls.h"

#include <gtest/gtest.h>

#include "app/settingspanel/panel_control_table.h"
#include "tests/app/settingspanel/panel_fixture.h"

namespace {

using panel_test::PanelTest;
using panel_test::RecordingProcessor;

class ToneControlsTest : public PanelTest {
 protected:
  // The action reads the field, so the text is set first. The commit ends the entry, and the undo
  // checks count on each typed value being a step of its own.
  void typeExposure(const std::string& text) {
    controls().setText("exposureText", text);
    controller_->sendAction("doExposureChange", ControlSender::field());
    controller_->commitTypedValue();
  }
};

TEST_F(ToneControlsTest, ExposureIsClampedAndWrittenWithTwoDecimals) {
  struct Case {
    const char* typed;
    float exposure;
    const char* shown;
  };
  // The range is -5 to 5: 7 becomes 5 and the field is rewritten as +5.00. A value within range
  // keeps its typed form, also with a comma, and text without a number stores 0 but stays on show.
  for (const Case& c :
       {Case{"7", 5.0f, "+5.00"}, Case{"-6", -5.0f, "-5.00"}, Case{"1.5", 1.5f, "1.5"},
        Case{"+0,25", 0.25f, "+0,25"}, Case{"abc", 0.0f, "abc"}}) {
    typeExposure(c.typed);
    EXPECT_EQ(settings().exposureCompensation(), c.exposure) << c.typed;
    EXPECT_EQ(controls().pair("exposureText").text, c.shown) << c.typed;
    EXPECT_EQ(controls().pair("exposureText").slider, c.exposure) << c.typed;
  }
  moveSlider("exposureText", "doExposureChange", 1.5);
  EXPECT_EQ(controls().pair("exposureText").text, "+1.50");
  ASSERT_TRUE(controller_->undoManager().undo());
  EXPECT_EQ(settings().exposureCompensation(), 0.0f);
  EXPECT_EQ(controls().pair("exposureText").text, "0.00");
  ASSERT_TRUE(controller_->undoManager().undo());
  // From the slider's 1.5 the undos go to 0, stored for abc, and then to 0.25. The field now gets
  // the panel's own form, with a plus sign and a point in place of the typed comma, while zero has
  // no sign.
  EXPECT_EQ(controls().pair("exposureText").text, "+0.25");
}

// Each tone pair names its undo step, by its label or, for the abbreviated brightness labels,
// in full; the step puts the old value back.
TEST_F(ToneControlsTest, EachPairNamesItsUndoStep) {
  struct Case {
    PanelControlId pair;
    const char* undoName;
  };
  const Case cases[] = {{PanelControlId::HighlightRecoveryText, "Highlight Recovery"},
                        {PanelControlId::ShadowFineTuneText, "Shadow Fine Tune"},
                        {PanelControlId::BrightnessHighlightsText, "Brightness Highlights"},
                        {PanelControlId::BrightnessMidtonesText, "Brightness Midtones"},
                        {PanelControlId::BrightnessShadowsText, "Brightness Shadows"},
                        {PanelControlId::ShadowsText, "Shadows"},
                        {PanelControlId::HighlightsText, "Highlights"},
                        {PanelControlId::ContrastText, "Contrast"},
                        {PanelControlId::FillLightText, "Fill Light"},
                        {PanelControlId::HueText, "Hue"},
                        {PanelControlId::SaturationText, "Saturation"},
                        {PanelControlId::VibranceText, "Vibrance"}};
  // Switching first keeps the change-of-settings step out of the loop, so each slider move adds
  // just its own step.
  controller_->switchToCustom();
  UndoManager& undo = controller_->undoManager();
  for (const Case& c : cases) {
    // Name and action come from the panel's table, so the test sends what that row declares.
    const PanelControl& row = panelControl(c.pair);
    SCOPED_TRACE(row.name);
    const std::string before = controls().pair(row.name).text;
    moveSlider(row.name, row.action, 40);
    EXPECT_EQ(controls().pair(row.name).text, "40");
    EXPECT_EQ(undo.undoActionName(), c.undoName);
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(controls().pair(row.name).text, before);
  }
}

TEST_F(ToneControlsTest, InvertingNegativesLeavesNoStepOfItsOwn) {
  controls().setBoxState("invertNegativeCheckbox", true);
  controller_->sendAction("doInvertNegativeChange", ControlSender::control());
  EXPECT_TRUE(settings().invertNegative());
  controls().setBoxState("invertNegativeCheckbox", false);
  controller_->sendAction("doInvertNegativeChange", ControlSender::control());
  EXPECT_FALSE(settings().invertNegative());
  UndoManager& undo = controller_->undoManager();
  // The first click made the settings custom, and that is the only step on record; neither box
  // change added one. A single undo therefore empties the history.
  EXPECT_EQ(undo.undoActionName(), kSettingsChangeActionName);
  ASSERT_TRUE(undo.undo());
  EXPECT_FALSE(undo.canUndo());
}

TEST_F(ToneControlsTest, EachControlWritesItsSettingAndTellsItsGroup) {
  auto document = std::make_shared<QVImageDocument>();
  controller_->imageLoaded(document);
  auto processor = std::make_shared<RecordingProcessor>();
  controller_->setPreviewProcessor(processor);
  struct Case {
    const char* field;
    const char* action;
    // The getter for the setting this control should write, called on the document's settings.
    int32_t (QVSettings::*get)() const;
    SettingsGroup group;
  };
  const Case cases[] = {
      {"highlightRecoveryText", "doHighlightRecoveryChange", &QVSettings::highlightRecovery,
       SettingsGroup::Exposure},
      {"shadowFineTuneText", "doShadowFineTuneChange", &QVSettings::shadowFineTune,
       SettingsGroup::Exposure},
      {"brightnessHighlightsText", "doBrightnessHighlightsChange",
       &QVSettings::brightnessHighlights, SettingsGroup::Adjustments},
      {"brightnessMidtonesText", "doBrightnessMidtonesChange", &QVSettings::brightnessMidtones,
       SettingsGroup::Adjustments},
      {"brightnessShadowsText", "doBrightnessShadowsChange", &QVSettings::brightnessShadows,
       SettingsGroup::Adjustments},
      {"shadowsText", "doShadowsChange", &QVSettings::shadows, SettingsGroup::Adjustments},
      {"highlightsText", "doHighlightsChange", &QVSettings::highlights, SettingsGroup::Adjustments},
      {"contrastText", "doContrastChange", &QVSettings::contrast, SettingsGroup::Adjustments},
      {"fillLightText", "doFillLightChange", &QVSettings::fillLight, SettingsGroup::Adjustments},
      {"hueText", "doHueChange", &QVSettings::hue, SettingsGroup::Adjustments},
      {"saturationText", "doSaturationChange", &QVSettings::saturation, SettingsGroup::Adjustments},
      {"vibranceText", "doVibranceChange", &QVSettings::vibrance, SettingsGroup::Adjustments},
  };
  // Raised before each move, so the twelve controls get 2 to 13; a value left over from another
  // control cannot pass.
  int32_t value = 1;
  for (const Case& c : cases) {
    processor->sent.clear();
    moveSlider(c.field, c.action, ++value);
    EXPECT_EQ((document->currentSettings().get()->*c.get)(), value) << c.field;
    // The list was emptied before the move, so one entry means one message per change.
    ASSERT_EQ(processor->sent.size(), 1u) << c.field;
    EXPECT_EQ(processor->sent[0].first, c.group) << c.field;
    // With an image loaded, the last step carries the same name in the document's history and the
    // controller's.
    EXPECT_EQ(document->undoManager().undoActionName(),
              controller_->undoManager().undoActionName());
  }
}

TEST_F(ToneControlsTest, ControlsRefreshFromALoadedSettingsFileWithoutAnyAction) {
  QVSettings stored;
  stored.setContrast(33);
  stored.setVibrance(-12);
  stored.setExposureCompensation(-0.5f);
  stored.setExposureType(2);
  stored.setInvertNegative(true);
  stored.setShadowCorrection(75);
  offerAsPreset(stored, "Punchy");

  auto document = std::make_shared<QVImageDocument>();
  controller_->imageLoaded(document);
  auto processor = std::make_shared<RecordingProcessor>();
  controller_->setPreviewProcessor(processor);
  // Loading and attaching may already have left messages and steps, so both records are emptied
  // before the preset is chosen.
  processor->sent.clear();
  document->undoManager().removeAllActions();

  controller_->doSettingsChange(QVSettingsController::kFirstPresetIndex);
  EXPECT_EQ(controls().pair("contrastText").text, "33");
  EXPECT_EQ(controls().pair("contrastText").slider, 33);
  EXPECT_EQ(controls().pair("vibranceText").text, "-12");
  EXPECT_EQ(controls().pair("exposureText").text, "-0.50");
  EXPECT_EQ(controls().popup("exposureTypePopup").selectedTag, 2);
  EXPECT_EQ(controls().popup("shadowCorrectionPopup").selectedTag, 75);
  EXPECT_TRUE(controls().boxState("invertNegativeCheckbox"));
  EXPECT_EQ(controller_->settingsPopupIndex(), QVSettingsController::kCustomIndex);
  // Only the change of settings: no control's own step, one whole-settings message.
  EXPECT_EQ(document->undoManager().undoActionName(), kSettingsChangeActionName);
  ASSERT_TRUE(document->undoManager().undo());
  EXPECT_FALSE(document->undoManager().canUndo());
  // The redo puts the preset's values back, which the check for 33 at the end needs.
  ASSERT_TRUE(document->undoManager().redo());
  ASSERT_FALSE(processor->sent.empty());
  for (const auto& [group, settings] : processor->sent) EXPECT_EQ(group, SettingsGroup::All);

  // Showing the same object again leaves the controls alone.
  controls().setText("contrastText", "typed");
  controller_->updateSettingsWindow();
  EXPECT_EQ(controls().pair("contrastText").text, "typed");
  controller_->clearLastSettingsUpdated();
  controller_->updateSettingsWindow();
  EXPECT_EQ(controls().pair("contrastText").text, "33");
}

}  // namespace
