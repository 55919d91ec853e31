// The colour-matrix page: the level conversions and Default titles, the level controls' popup,
// slider and undo, and the baseline exposure's Default below -1.
#include "app/settingspanel/profile_color_matrix.h"

#include <gtest/gtest.h>

#include "tests/app/settingspanel/presets_panel_fixture.h"

namespace {

// Checks the colour-matrix page from its plain conversion functions up to simulated edits. Levels
// are stored as percentages while the controls use scales of their own, and a stored -1 stands for
// Default. The fixture tests put a value into a control, send the page's action, then compare the
// settings with what the popup, field and slider show. The action is what reads the control, so
// the control has to be set first. Level edits leave an undo step, matrix edits do not.
TEST(ColorMatrixLevels, CeilingConversionsAndTitles) {
  struct Ceiling {
    int64_t maximum;
    int32_t ceiling;
  };
  for (const Ceiling c :
       {Ceiling{0, 255}, Ceiling{255, 255}, Ceiling{256, 511}, Ceiling{4095, 4095},
        Ceiling{4096, 8191}, Ceiling{16383, 16383}, Ceiling{32768, 65535}, Ceiling{65535, 65535}}) {
    // The expected ceiling is the smallest 2^n - 1 that is not below the maximum, but at least
    // 255: 256 no longer fits 255 and moves to 511, 4096 moves from 4095 to 8191.
    EXPECT_EQ(whiteClassCeiling(c.maximum), c.ceiling) << c.maximum;
  }
  // The black scale fits value / 25, so 100 is stored as 4 percent.
  EXPECT_EQ(storedMatrixLevel(MatrixLevel::BlackLevel, 100), 4.0f);
  // The white pairs used in these tests, 250 to 100 and 200 to 95, fit 75 + value / 10.
  EXPECT_EQ(storedMatrixLevel(MatrixLevel::WhiteLevel, 250), 100.0f);
  // -1 marks Default and passes unscaled in both directions; on the white scale it would turn into
  // 74.9.
  EXPECT_EQ(storedMatrixLevel(MatrixLevel::WhiteLimit, -1), -1.0f);
  EXPECT_EQ(matrixLevelControlValue(MatrixLevel::BlackLimit, 4.0f), 100);
  EXPECT_EQ(matrixLevelControlValue(MatrixLevel::WhiteLevel, 100.0f), 250);
  EXPECT_EQ(matrixLevelControlValue(MatrixLevel::BlackLevel, -1.0f), -1);
  // Black 512 and white 16383 (ceiling 16383).
  EXPECT_EQ(matrixLevelDefaultTitle(MatrixLevel::BlackLevel, 512, 16383), "Default (78)");
  // A default is the level's share of the ceiling put on the control's scale: 512 / 16383 is about
  // 3.125 percent, times 25 gives the 78 above, and 16383 / 16383 is 100 percent, which gives 250.
  EXPECT_EQ(matrixLevelDefaultTitle(MatrixLevel::WhiteLevel, 512, 16383), "Default (250)");
  // The black limit's default stays 0 although the image's black is 512.
  EXPECT_EQ(matrixLevelDefaultTitle(MatrixLevel::BlackLimit, 512, 16383), "Default (0)");
  EXPECT_EQ(matrixLevelDefaultTitle(MatrixLevel::WhiteLimit, 512, 16383), "Default (250)");
}

class ColorMatrixControlsTest : public settingspanel_test::PanelPaneTest {
 protected:
  void SetUp() override {
    PanelPaneTest::SetUp();
    addColorMatrixControls(*controller_);
    controller_->updateSettingsWindow();
  }
};

TEST_F(ColorMatrixControlsTest, LevelSliderStoresPercentAndUndoesToDefault) {
  EXPECT_EQ(controls().popup("colorMatrixFlarePopup").selectedTag, 0);
  EXPECT_FALSE(controls().pair("colorMatrixFlareText").enabled);
  // Moving the slider while the popup is on Default also switches the popup to its custom entry
  // and enables the field.
  controls().setSlider("colorMatrixFlareText", 100);
  send("doColorMatrixFlareChange");
  EXPECT_EQ(settings().colorMatrixBlackLevel(), 4.0f);
  EXPECT_EQ(controls().popup("colorMatrixFlarePopup").selectedTag, 1);
  EXPECT_TRUE(controls().pair("colorMatrixFlareText").enabled);
  // Typing the same value changes nothing and records no step: one undo goes back to Default.
  type("colorMatrixFlareText", "doColorMatrixFlareChange", "100");
  EXPECT_EQ(settings().colorMatrixBlackLevel(), 4.0f);
  controller_->undoManager().undo();
  EXPECT_EQ(settings().colorMatrixBlackLevel(), -1.0f);
  EXPECT_EQ(controls().popup("colorMatrixFlarePopup").selectedTag, 0);
}

TEST_F(ColorMatrixControlsTest, ThePopupSwitchesBetweenDefaultAndTheTypedValue) {
  controls().setText("colorMatrixWhiteLevelText", "200");
  // Choosing the custom entry takes its value from the field, here 75 + 200 / 10 = 95.
  choosePopup("colorMatrixWhiteLevelPopup", "doColorMatrixWhiteLevelPopupChange", 1);
  EXPECT_EQ(settings().colorMatrixWhiteLevel(), 95.0f);
  EXPECT_TRUE(controls().pair("colorMatrixWhiteLevelText").enabled);
  // Choosing the custom entry again does nothing.
  settings().setColorMatrixWhiteLevel(90.0f);
  // The field was last given 200, so a second read of it would bring 95 back; 90 shows that the
  // repeated choice stops early.
  choosePopup("colorMatrixWhiteLevelPopup", "doColorMatrixWhiteLevelPopupChange", 1);
  EXPECT_EQ(settings().colorMatrixWhiteLevel(), 90.0f);
  choosePopup("colorMatrixWhiteLevelPopup", "doColorMatrixWhiteLevelPopupChange", 0);
  EXPECT_EQ(settings().colorMatrixWhiteLevel(), -1.0f);
  EXPECT_FALSE(controls().pair("colorMatrixWhiteLevelText").enabled);
}

TEST_F(ColorMatrixControlsTest, ABaselineExposureBelowMinusOneShowsDefault) {
  type("colorMatrixBaselineExposureText", "doColorMatrixBaselineExposureChange", "-5");
  // The typed -5 is stored as it is; only the display treats a value below -1 as Default.
  EXPECT_EQ(settings().colorMatrixBaselineExposure(), -5.0f);
  EXPECT_EQ(controls().popup("colorMatrixBaselineExposurePopup").selectedTag, 0);
  EXPECT_FALSE(controls().pair("colorMatrixBaselineExposureText").enabled);
  // A decimal comma is accepted as well as a point, and -0.5 is above -1, so the custom entry
  // comes back.
  type("colorMatrixBaselineExposureText", "doColorMatrixBaselineExposureChange", "-0,5");
  EXPECT_EQ(settings().colorMatrixBaselineExposure(), -0.5f);
  EXPECT_EQ(controls().popup("colorMatrixBaselineExposurePopup").selectedTag, 1);
}

TEST_F(ColorMatrixControlsTest, MatrixFieldsMapColumnByColumnWithoutUndo) {
  // The matrix is not symmetric, so a swapped row and column index shows up as a wrong number.
  const float matrix[3][3] = {{1.25f, 0.1f, -0.35f}, {0.2f, 0.9f, -0.1f}, {0.3f, 0.05f, 1.1f}};
  auto loaded = std::make_shared<QVSettings>();
  loaded->setColorMatrix(matrix);
  controller_->setCurrentSettings(loaded, kSettingsCustom);
  // The field of row r and column c shows element [c][r].
  EXPECT_EQ(controls().pair(matrixField(0, 1)).text, "0.2");
  EXPECT_EQ(controls().pair(matrixField(1, 0)).text, "0.1");
  EXPECT_EQ(controls().pair(matrixField(2, 0)).text, "-0.35");
  EXPECT_EQ(controls().pair(matrixField(2, 2)).slider, 1.1f);
  controller_->undoManager().removeAllActions();

  // A stepper: its field follows and every other element stays exactly as stored.
  controls().setSlider(matrixField(1, 2), 0.5);
  send(matrixAction(1, 2));
  EXPECT_EQ(controls().pair(matrixField(1, 2)).text, "0.5");
  EXPECT_EQ(controls().focusedField(), matrixField(1, 2));
  float stored[3][3];
  settings().getColorMatrix(stored, nullptr);
  // Row 1, column 2 lands in [2][1], which held 0.05 before.
  EXPECT_EQ(stored[2][1], 0.5f);
  EXPECT_EQ(stored[0][0], 1.25f);
  EXPECT_EQ(stored[0][2], -0.35f);
  // A typed field: its stepper follows.
  type(matrixField(0, 0), matrixAction(0, 0), "1,5");
  settings().getColorMatrix(stored, nullptr);
  EXPECT_EQ(stored[0][0], 1.5f);
  EXPECT_EQ(controls().pair(matrixField(0, 0)).slider, 1.5);
  EXPECT_FALSE(controller_->undoManager().canUndo());

  // The stored value typed again changes nothing and tells no one.
  auto processor = std::make_shared<panel_test::RecordingProcessor>();
  controller_->setPreviewProcessor(processor);
  // Attaching the processor is not under test, so only what the typing below sends is counted.
  processor->sent.clear();
  type(matrixField(0, 0), matrixAction(0, 0), "1.5");
  EXPECT_TRUE(processor->sent.empty());
  type(matrixField(0, 0), matrixAction(0, 0), "1.4");
  ASSERT_EQ(processor->sent.size(), 1u);
  EXPECT_EQ(processor->sent[0].first, SettingsGroup::ColorMatrix);
}

TEST_F(ColorMatrixControlsTest, TheDefaultTitlesCarryTheImagesLevels) {
  // Without an image there are no levels to put in the title.
  EXPECT_EQ(controls().popup("colorMatrixFlarePopup").items[0].title, "Default");
  controller_->imageLoaded(openImage("Body A"));
  EXPECT_NE(controls().popup("colorMatrixWhiteLimitPopup").items[0].title, "Default");
  EXPECT_EQ(controls().popup("colorMatrixWhiteLimitPopup").items[0].title, "Default (250)");
  controller_->imageLoaded(nullptr);
  EXPECT_EQ(controls().popup("colorMatrixWhiteLimitPopup").items[0].title, "Default");
}

}  // namespace
