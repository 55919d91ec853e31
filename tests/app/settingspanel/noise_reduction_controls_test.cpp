// The noise-reduction and raw-processing controls: rounded strengths, inverted threshold
// sliders, the on/off box that reads the group's controls, the version labels, the demosaic
// popup fitted to the sensor, undo and the refresh.
#include "app/settingspanel/noise_reduction_controls.h"

#include <gtest/gtest.h>

#include <string>

#include "app/settingspanel/typed_fields.h"
#include "rawdecoder/record/image_info.h"
#include "tests/app/settingspanel/recording_panel_fixture.h"

namespace {

// Works the noise-reduction group through the recording panel of the base fixture. The checks
// compare three things: the settings, the controls, and the groups noted in processor_->sent. As
// sent and the undo list carry over from step to step, a test clears them before it checks that
// one step adds nothing.
class NoiseReductionControlsTest : public panel_test::RecordingPanelTest {
 protected:
  void toggleNoiseReduction(bool on) { click(kNREnabledBox, kDoNREnabledChange, on); }
  // Reads the labels in the order of kNRNameLabels, and the version test relies on that order when
  // it picks names by index.
  std::vector<std::string> names() {
    std::vector<std::string> shown;
    for (const char* label : kNRNameLabels) shown.push_back(controls().label(label));
    return shown;
  }
};

// Typed numbers may use a comma or a point as the decimal mark. Luminance and chrominance round to
// the nearest whole number: 12,6 gives 13, 12,4 gives 12 and +7.5 gives 8. Chromalogic drops the
// fraction, so 5.9 gives 5. Text that is no number, such as abc, stores 0.
TEST_F(NoiseReductionControlsTest, StrengthsTakeTheirValueKinds) {
  struct Case {
    const char* field;
    const char* action;
    std::string text;
    int32_t stored;
    // A pointer to the getter lets one loop check four different settings.
    int32_t (QVSettings::*get)() const;
  };
  const Case cases[] = {
      {"nrBlueText", "doNRBlueChange", "12,6", 13, &QVSettings::noiseReductionLuminance},
      {"nrBlueText", "doNRBlueChange", "12,4", 12, &QVSettings::noiseReductionLuminance},
      {"nrRedGreenText", "doNRRedGreenChange", "+7.5", 8, &QVSettings::noiseReductionChrominance},
      {"nrEarlyStageText", "doNREarlyStageChange", "abc", 0, &QVSettings::noiseReductionEarlyStage},
      {"nrEarlyStageText", "doNREarlyStageChange", "40", 40, &QVSettings::noiseReductionEarlyStage},
      {"nrChromalogicText", "doNRChromalogicChange", "5.9", 5,
       &QVSettings::noiseReductionChromalogic},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    type(c.field, c.action, c.text);
    EXPECT_EQ((settings().*c.get)(), c.stored);
    EXPECT_EQ(controls().pair(c.field).text, c.text);  // the typed text stays
  }
  // A replayed value shows in the field and the slider.
  controller_->sendAction("doNRBlueChange", ControlSender::value(4.5));
  // Here the number comes with the action and not from the field, so the field has to be written
  // too: 4.5 is rounded to 5 and shown as 5, while typed text is left as it stands.
  EXPECT_EQ(settings().noiseReductionLuminance(), 5);
  EXPECT_EQ(controls().pair("nrBlueText").text, "5");
  EXPECT_EQ(controls().focusedField(), "nrBlueText");
  EXPECT_EQ(processor_->sent.back().first, SettingsGroup::SharpenNoiseReduction);
  EXPECT_EQ(undo().undoActionName(), "Luminance Noise Reduction");
  // Live typing goes through the field's range first.
  controlTextDidChange(*controller_, "nrChromalogicText", "12");
  // The typed 12 is held to 8 before it is stored, so the setting never sees the raw number.
  EXPECT_EQ(settings().noiseReductionChromalogic(), 8);
}

// Stored value and slider position add up to 6: position 2 stores 4, and the ends -1 and 7 swap.
// The undo step replays the old position, so a stored -1 comes back as position 7, which is turned
// into -1 again. A change to the mapping has to keep both directions in agreement.
TEST_F(NoiseReductionControlsTest, ThresholdSlidersAreInvertedAndUndoReplaysTheOldPosition) {
  toggleNoiseReduction(true);
  struct Case {
    int32_t storedBefore;
    int32_t replayedPosition;
  };
  for (const Case c : {Case{-1, 7}, Case{7, -1}, Case{2, 4}}) {
    SCOPED_TRACE(c.storedBefore);
    settings().setNoiseReductionHotThreshold(c.storedBefore);
    // Drops earlier steps, such as the one from the toggle, so that the undo below can take back
    // nothing but the slider move.
    undo().removeAllActions();
    moveSlider(kNRHotThresholdSlider, kDoNRHotThresholdChange, 2);
    EXPECT_EQ(settings().noiseReductionHotThreshold(), 4);
    EXPECT_EQ(undo().undoActionName(), "Hot Threshold");
    ASSERT_TRUE(undo().undo());
    EXPECT_EQ(settings().noiseReductionHotThreshold(), c.storedBefore);
    EXPECT_EQ(controls().pair(kNRHotThresholdSlider).slider, c.replayedPosition);
  }
  // The same position again stores nothing and records nothing.
  moveSlider(kNRDeadThresholdSlider, kDoNRDeadThresholdChange, 3);
  // Position 3 is its own mirror, 6 - 3 = 3. Clearing both records after the first move leaves the
  // second one to be judged alone.
  undo().removeAllActions();
  processor_->sent.clear();
  moveSlider(kNRDeadThresholdSlider, kDoNRDeadThresholdChange, 3);
  EXPECT_FALSE(undo().canUndo());
  EXPECT_TRUE(processor_->sent.empty());
  EXPECT_EQ(settings().noiseReductionDeadThreshold(), 3);
}

// The sliders and the pattern box are set without an action, so the settings learn their values
// when the enable box is clicked. Neutral means the four strengths at 0, both thresholds at
// position 7 (stored as 6 - 7 = -1) and the pattern filter off. That click still stores type 1 and
// records an undo step, but the processor hears nothing.
TEST_F(NoiseReductionControlsTest, TheBoxReadsTheGroupAndSkipsTheProcessorWhenAllIsNeutral) {
  for (const char* field :
       {"nrBlueText", "nrRedGreenText", "nrChromalogicText", "nrEarlyStageText"})
    controls().setSlider(field, 0);
  controls().setSlider(kNRHotThresholdSlider, 7);
  controls().setSlider(kNRDeadThresholdSlider, 7);
  controls().setBoxState(kNRPatternFilterBox, false);
  toggleNoiseReduction(true);
  EXPECT_EQ(settings().noiseReductionType(), 1);
  EXPECT_EQ(settings().noiseReductionHotThreshold(), -1);
  EXPECT_EQ(settings().noiseReductionDeadThreshold(), -1);
  EXPECT_EQ(undo().undoActionName(), "Noise Reduction Change");
  EXPECT_TRUE(processor_->sent.empty());
  EXPECT_TRUE(controls().pair("nrBlueText").enabled);

  // Position 6 stores 0, one off the neutral -1, and chrominance becomes 9, so the group now has
  // work to do. Clicking on while already on makes the handler read the controls again, and sent
  // grows from no entries to one.
  controls().setSlider(kNRHotThresholdSlider, 6);
  controls().setSlider("nrRedGreenText", 9);
  toggleNoiseReduction(true);
  EXPECT_EQ(processor_->sent.size(), 1u);
  EXPECT_EQ(settings().noiseReductionHotThreshold(), 0);
  EXPECT_EQ(settings().noiseReductionChrominance(), 9);

  // Off keeps every value; each click is one step, also one that changes nothing.
  toggleNoiseReduction(false);
  EXPECT_EQ(settings().noiseReductionType(), 0);
  EXPECT_EQ(settings().noiseReductionChrominance(), 9);
  EXPECT_FALSE(controls().pair("nrBlueText").enabled);
  EXPECT_FALSE(controls().boxEnabled(kNRPatternFilterBox));
  UndoManager& manager = undo();
  // Three clicks came before: on, on again and off. The first undo takes back the off click, so
  // type 1 and the tick return; the next two take back the on clicks and leave the list empty.
  ASSERT_TRUE(manager.undo());
  EXPECT_EQ(settings().noiseReductionType(), 1);
  EXPECT_TRUE(controls().boxState(kNREnabledBox));
  ASSERT_TRUE(manager.undo());
  ASSERT_TRUE(manager.undo());
  EXPECT_FALSE(controls().boxState(kNREnabledBox));
  EXPECT_FALSE(manager.canUndo());
}

// Unlike the threshold sliders, the pattern box does not skip a value that is already stored: the
// second action sends 1 while the filter is on, yet it reaches the processor and leaves a step.
// Two undos are therefore needed to empty the list.
TEST_F(NoiseReductionControlsTest, ThePatternBoxRegistersAndNotifiesEveryTime) {
  for (int i = 0; i < 2; ++i)
    controller_->sendAction(kDoNRPatternFilterChange, ControlSender::value(1));
  EXPECT_TRUE(settings().noiseReductionPatternFilterEnabled());
  EXPECT_TRUE(controls().boxState(kNRPatternFilterBox));
  EXPECT_EQ(processor_->sent.size(), 2u);
  UndoManager& manager = undo();
  EXPECT_EQ(manager.undoActionName(), "Pattern Noise Filter Change");
  ASSERT_TRUE(manager.undo());
  ASSERT_TRUE(manager.undo());
  EXPECT_FALSE(manager.canUndo());
  EXPECT_FALSE(settings().noiseReductionPatternFilterEnabled());
}

// The version code chooses the wording of the four labels. The first version gives the v1 names
// and the third the v3 names. Code 7 here and code 12 in the refresh test give v2 names, while the
// code itself is stored unchanged.
TEST_F(NoiseReductionControlsTest, TheVersionNamesItsControlsAndUndoes) {
  const std::vector<std::string> third = {"Luminance (v3)", "Color Aliasing, Fringing, Moire (v3)",
                                          "Color (v3)", "Luminance Grain Smoothness (v3)"};
  EXPECT_EQ(names(), third);  // the default version
  choosePopup(kNoiseReductionVersionPopup, kDoNoiseReductionVersionChange,
              kNoiseReductionFirstVersion);
  EXPECT_EQ(settings().noiseReductionVersion(), kNoiseReductionFirstVersion);
  EXPECT_EQ(names()[0], "Early Stage Noise Reduction (v1)");
  EXPECT_EQ(names()[3], "Luminance Smoothing (v1)");
  controller_->sendAction(kDoNoiseReductionVersionChange, ControlSender::value(7));
  EXPECT_EQ(names()[1], "ChromaLogic2 + Anti-Moire (v2)");
  EXPECT_EQ(settings().noiseReductionVersion(), 7);
  EXPECT_EQ(processor_->sent.back().first, SettingsGroup::SharpenNoiseReduction);

  UndoManager& manager = undo();
  EXPECT_EQ(manager.undoActionName(), "Noise Reduction Version");
  ASSERT_TRUE(manager.undo());
  // The steps were the first version and then 7, so this second undo lands on the default, and the
  // labels must be renamed along with the setting.
  ASSERT_TRUE(manager.undo());
  EXPECT_EQ(settings().noiseReductionVersion(), kNoiseReductionThirdVersion);
  EXPECT_EQ(names(), third);
}

// The popup holds a single item here, yet 310 is stored as sent: the code is not checked against
// the list. A repeat of the stored code is dropped before a step is recorded.
TEST_F(NoiseReductionControlsTest, TheDemosaicPopupStoresAnyCodeAndIgnoresTheSameChoice) {
  controller_->sendAction(kDoDemosaicTypeChange, ControlSender::value(310));
  EXPECT_EQ(settings().demosaicType(), 310);
  EXPECT_EQ(processor_->sent.back().first, SettingsGroup::Demosaic);
  EXPECT_EQ(undo().undoActionName(), "RAW Processing Change");
  undo().removeAllActions();
  controller_->sendAction(kDoDemosaicTypeChange, ControlSender::value(310));
  EXPECT_FALSE(undo().canUndo());
  // Without an image the popup offers one item.
  const PopupState& popup = controls().popup(kDemosaicTypePopup);
  // The assertion ends the test on an empty list, where reading items[0] would be out of bounds.
  ASSERT_EQ(popup.items.size(), 1u);
  EXPECT_EQ(popup.items[0].title, "Unknown (depends on image type)");
}

// Builds the lists straight from image info, without a panel. The length and the first item
// together tell the sensors apart; the rest of a list is not checked, so reordering later items
// goes unnoticed here.
TEST(DemosaicMethodItems, EachSensorHasItsMethods) {
  struct Case {
    const char* name;
    void (*make)(_QVImageInfo&);
    size_t items;
    std::string first;
    int32_t firstTag;
  };
  const Case cases[] = {
      {"standard", [](_QVImageInfo& i) { i.is_standard_image = true; }, 1, "None (standard image)",
       0},
      {"foveon", [](_QVImageInfo& i) { i.sigma.is_foveon = 1; }, 5, "Foveon Standard", 200},
      {"x-trans", [](_QVImageInfo& i) { i.filters = kFiltersXTrans; }, 10, "v3 Detail+ X-Trans",
       300},
      {"no cfa", [](_QVImageInfo&) {}, 1, "None (non-CFA RAW)", 0},
      {"bayer", [](_QVImageInfo& i) { i.filters = 0x94949494; }, 32, "HiFi 26.5", 2500},
      {"dual pixel",
       [](_QVImageInfo& i) {
         // The same filters value as the bayer case, plus a nonzero dual-pixel offset. That offset
         // alone takes the list from 32 to 36 items, and the first item stays the same.
         i.filters = 0x94949494;
         i.canon.data_offset_canon_dual_pixel = 4096;
       },
       36, "HiFi 26.5", 2500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The braces zero the record again for each case, so a flag from one sensor cannot leak into
    // the next. The no cfa case depends on this, as its maker changes nothing.
    _QVImageInfo info{};
    c.make(info);
    const std::vector<PopupItem> items = demosaicMethodItems(info);
    ASSERT_EQ(items.size(), c.items);
    EXPECT_EQ(items[0].title, c.first);
    EXPECT_EQ(items[0].tag, c.firstTag);
  }
}

TEST_F(NoiseReductionControlsTest, TheRefreshShowsTheGroupWithoutActions) {
  // Edits go into a copy, so the panel meets them together when the record is handed over. The
  // thresholds then show mirrored: 7 as -1 and 1 as 5.
  auto shown = settings().copyWithZone();
  shown->setNoiseReductionType(1);
  shown->setNoiseReductionLuminance(11);
  shown->setNoiseReductionHotThreshold(7);
  shown->setNoiseReductionDeadThreshold(1);
  shown->setNoiseReductionPatternFilterEnabled(true);
  // No popup item has this code. The popup falls back to index 0 for display, but the record must
  // still hold 12 afterwards, so the fallback may not be written back.
  shown->setNoiseReductionVersion(12);
  undo().removeAllActions();
  controller_->setCurrentSettings(shown, kSettingsCustom);
  // Cleared after the first record, so the last check on sent covers the switch to the off record.
  processor_->sent.clear();
  EXPECT_TRUE(controls().boxState(kNREnabledBox));
  EXPECT_EQ(controls().pair("nrBlueText").text, "11");
  EXPECT_EQ(controls().pair(kNRHotThresholdSlider).slider, -1);
  EXPECT_EQ(controls().pair(kNRDeadThresholdSlider).slider, 5);
  EXPECT_TRUE(controls().boxState(kNRPatternFilterBox));
  EXPECT_EQ(controls().popup(kNoiseReductionVersionPopup).selectedIndex, 0u);  // no such item
  EXPECT_EQ(names()[2], "ChromAdaptive (v2)");
  EXPECT_EQ(shown->noiseReductionVersion(), 12);

  auto off = shown->copyWithZone();
  off->setNoiseReductionType(0);
  // The 3 differs from the 11 on show on purpose: with equal values the check that the field is
  // not refreshed while off would pass either way.
  off->setNoiseReductionLuminance(3);
  controller_->setCurrentSettings(off, kSettingsCustom);
  EXPECT_FALSE(controls().boxState(kNREnabledBox));
  EXPECT_FALSE(controls().pair("nrBlueText").enabled);
  EXPECT_EQ(controls().pair("nrBlueText").text, "11");  // kept while off
  EXPECT_TRUE(processor_->sent.empty());
  EXPECT_EQ(undo().undoActionName(), "Settings Change");
}

}  // namespace
