// The white-balance group: the mode popup and its undo, typed multipliers, preserve
// luminosity, the page a dropper change takes its mode from, the DNG temperature, the
// temperature error, the user presets and the store sheet, and changes while the preview is off.
#include "app/settingspanel/white_balance_controls.h"

#include <gtest/gtest.h>

#include "app/document/engine_document.h"
#include "app/settingspanel/preview_processor.h"
#include "app/settingspanel/white_balance_values.h"
#include "engine/processing_codes.h"
#include "platform/dispatch/main_queue.h"
#include "settings/white_balance_modes.h"
#include "settings/white_balance_presets_catalog.h"
#include "tests/app/settingspanel/presets_panel_fixture.h"

namespace {

class WhiteBalanceControlsTest : public settingspanel_test::PanelPaneTest {
 protected:
  void SetUp() override {
    PanelPaneTest::SetUp();
    addWhiteBalanceControls(*controller_, catalog_);
    controller_->updateSettingsWindow();
  }
  std::array<float, 3> multipliers() {
    return {settings().wbRedMultiplier(), settings().wbGreenMultiplier(),
            settings().wbBlueMultiplier()};
  }
  bool itemEnabled(int32_t mode) {
    for (const PopupItem& item : controls().popup(kWhiteBalancePopup).items) {
      if (!item.separator && item.tag == mode) return item.enabled;
    }
    ADD_FAILURE() << "no item " << mode;
    return false;
  }
  void setCustom(float red, float green, float blue) {
    controller_->setWBValues(red, green, blue, true);
  }

  QVWBPresetsCatalog catalog_{root() / "White Balance Presets"};
};

TEST_F(WhiteBalanceControlsTest, APresetAfterCustomUndoesToTheOldMultipliers) {
  setCustom(2.0f, 1.0f, 1.5f);
  ASSERT_EQ(settings().whiteBalanceType(), kWhiteBalanceCustom);
  choosePopup(kWhiteBalancePopup, "doWhiteBalanceChange", kWhiteBalanceTungsten);
  EXPECT_EQ(settings().whiteBalanceType(), kWhiteBalanceTungsten);
  EXPECT_EQ(multipliers(), (std::array<float, 3>{1.0f, 1.0f, 1.0f}));

  controller_->undoManager().undo();
  EXPECT_EQ(multipliers(), (std::array<float, 3>{2.0f, 1.0f, 1.5f}));
  EXPECT_EQ(settings().whiteBalanceType(), kWhiteBalanceCustom);
  EXPECT_EQ(controls().popup(kWhiteBalancePopup).selectedTag, kWhiteBalanceCustom);
  // The undo left a step that returns to the tungsten preset.
  controller_->undoManager().redo();
  EXPECT_EQ(settings().whiteBalanceType(), kWhiteBalanceTungsten);
}

TEST_F(WhiteBalanceControlsTest, TypedMultipliersAreClampedAndShownClamped) {
  struct Case {
    const char* typed;
    float stored;
    const char* shown;
  };
  // Each change shows the stored value again as "%.3g".
  const Case cases[] = {{"7", 5.0f, "5"},
                        {"0", 0.01f, "0.01"},
                        {"abc", 0.01f, "0.01"},
                        {"1,5", 1.5f, "1.5"},
                        {"+2", 2.0f, "2"}};
  for (const Case& c : cases) {
    type(kWBRedField, "doWBRedBalanceChange", c.typed);
    EXPECT_EQ(settings().wbRedMultiplier(), c.stored) << c.typed;
    EXPECT_EQ(controls().pair(kWBRedField).text, c.shown) << c.typed;
  }
  EXPECT_EQ(settings().whiteBalanceType(), kWhiteBalanceCustom);
}

// A multiplier change registers its step at once, but typed keystrokes still make one step.
TEST_F(WhiteBalanceControlsTest, ATypedMultiplierIsOneStep) {
  setCustom(2.0f, 1.0f, 1.5f);
  controller_->undoManager().removeAllActions();
  for (const char* typed : {"1", "1.", "1.2"}) {
    controls().setText(kWBRedField, typed);
    send("doWBRedBalanceChange", ControlSender::field());
  }
  EXPECT_FALSE(controller_->undoManager().canUndo());
  controller_->commitTypedValue();
  EXPECT_EQ(settings().wbRedMultiplier(), 1.2f);
  ASSERT_TRUE(controller_->undo());
  EXPECT_EQ(multipliers(), (std::array<float, 3>{2.0f, 1.0f, 1.5f}));
  EXPECT_FALSE(controller_->undoManager().canUndo());
}

TEST_F(WhiteBalanceControlsTest, PreservingLuminosityScalesTheOtherChannels) {
  setCustom(2.0f, 1.0f, 1.5f);
  controls().setBoxState(kWBPreserveLuminosityBox, true);
  send("doWBPreserveLuminosityChange");
  ASSERT_TRUE(settings().wbPreserveLuminosity());
  send("doWBRedBalanceChange", ControlSender::value(2.5));
  const float k = (0.299f * 2 + 0.587f + 0.114f * 1.5f - 0.299f * 2.5f) / (0.587f + 0.114f * 1.5f);
  EXPECT_EQ(settings().wbRedMultiplier(), 2.5f);
  EXPECT_NEAR(settings().wbGreenMultiplier(), k, 1e-6);
  EXPECT_NEAR(settings().wbBlueMultiplier(), 1.5f * k, 1e-6);
}

TEST_F(WhiteBalanceControlsTest, AUserChangeTakesTheCustomModeOfThePageShown) {
  choosePopup(kWhiteBalancePopup, "doWhiteBalanceChange", kWhiteBalanceDaylight);
  controls().selectPopupTag(kWBTabView, 1);
  controller_->setWBValues(1.8f, 1.0f, 1.3f, true);
  EXPECT_EQ(settings().whiteBalanceType(), kWhiteBalanceCustomClick);
  EXPECT_EQ(multipliers(), (std::array<float, 3>{1.8f, 1.0f, 1.3f}));
  // The processor's own report stores the multipliers and keeps the mode.
  choosePopup(kWhiteBalancePopup, "doWhiteBalanceChange", kWhiteBalanceCloudy);
  controller_->setWBValues(1.6f, 1.0f, 1.2f, false);
  EXPECT_EQ(settings().whiteBalanceType(), kWhiteBalanceCloudy);
}

// A preview processor that renders nothing.
class QuietProcessor : public PreviewProcessor {
 public:
  void groupChanged(SettingsGroup, const QVSettings&) override {}
  void colorManagementGlobalOptionsChanged() override {}
};

// The processor reports from its preview thread what it works out for a mode that is not
// custom. A report that reaches the panel after the user chose custom multipliers was worked
// out for the mode they left: the user's multipliers stay.
TEST_F(WhiteBalanceControlsTest, AReportOfTheModeLeftLeavesTheUsersMultipliers) {
  controller_->setPreviewProcessor(std::make_shared<QuietProcessor>());
  ASSERT_FALSE(whiteBalanceCustom(settings().whiteBalanceType()));
  controller_->setWBValues(2.0f, 1.0f, 1.4f, false);  // on its way to the main queue
  setCustom(1.2f, 1.0f, 1.1f);
  dispatch::MainQueue::shared().pump();
  EXPECT_EQ(settings().whiteBalanceType(), kWhiteBalanceCustom);
  EXPECT_EQ(multipliers(), (std::array<float, 3>{1.2f, 1.0f, 1.1f}));
}

TEST_F(WhiteBalanceControlsTest, WithoutAnImageTheCameraModesCannotBeChosen) {
  for (const int32_t mode : {kWhiteBalanceDaylight, kWhiteBalanceTungsten, kWhiteBalanceShade,
                             kWhiteBalanceCustomClick, kWhiteBalanceTemperatureTint}) {
    EXPECT_FALSE(itemEnabled((mode))) << mode;
  }
  for (const int32_t mode : {kWhiteBalanceAsShot, kWhiteBalanceAutomatic, kWhiteBalanceCustom}) {
    EXPECT_TRUE(itemEnabled((mode))) << mode;
  }
  EXPECT_EQ(controls().pair(kWBColorTempField).text, "5500");
  EXPECT_EQ(controls().pair(kWBTempDNGField).text, "5500");
}

TEST_F(WhiteBalanceControlsTest, AKitDngOffersItsPresetsAndTheDngTemperature) {
  controller_->imageLoaded(openImage("Body A"));
  EXPECT_TRUE(itemEnabled((kWhiteBalanceTungsten)));
  EXPECT_TRUE(itemEnabled((kWhiteBalanceCustomClick)));
  EXPECT_TRUE(itemEnabled((kWhiteBalanceTemperatureTint)));

  choosePopup(kWhiteBalancePopup, "doWhiteBalanceChange", kWhiteBalanceTemperatureTint);
  EXPECT_EQ(controls().popup(kWBTabView).selectedTag, 2);
  type(kWBTempDNGField, "doWBTempDNGChange", "1999");
  EXPECT_EQ(settings().dngTemp(), 0.0f);
  type(kWBTempDNGField, "doWBTempDNGChange", "4000");
  EXPECT_EQ(settings().dngTemp(), 4000.0f);
  EXPECT_EQ(settings().whiteBalanceType(), kWhiteBalanceTemperatureTint);
  // The page shows the temperature of the multipliers it made.
  EXPECT_EQ(controls().pair(kWBTempDNGField).text, "4000");
  // An RGB change clears the DNG temperature and tint.
  send("doWBRedBalanceChange", ControlSender::value(settings().wbRedMultiplier() * 1.1));
  EXPECT_EQ(settings().dngTemp(), 0.0f);
  EXPECT_EQ(settings().dngTint(), 0.0f);
}

TEST_F(WhiteBalanceControlsTest, ColorTemperatureFollowsTheTypedValueOrWarnsOnBadPresets) {
  const auto document = openImage("Body A");
  controller_->imageLoaded(document);
  choosePopup(kWhiteBalancePopup, "doWhiteBalanceChange", kWhiteBalanceCustomClick);
  type(kWBColorTempField, "doWBColorTempChange", "4200");
  EXPECT_EQ(controls().pair(kWBColorTempField).text, "4200");
  type(kWBColorTempField, "doWBColorTempChange", "12001");
  EXPECT_EQ(controls().pair(kWBColorTempField).text, "12001");  // ignored, left as typed

  // User presets for this camera that turn the model around: a bluer daylight than tungsten.
  const std::string camera = EngineDocument(document).cameraID();
  const std::array<float, 3> stored = multipliers();
  ASSERT_TRUE(catalog_.savePreset(kWhiteBalanceDaylight, camera, 1.0f, 1.0f, 2.0f));
  ASSERT_TRUE(catalog_.savePreset(kWhiteBalanceTungsten, camera, 2.0f, 1.0f, 1.0f));
  type(kWBColorTempField, "doWBColorTempChange", "6000");
  ASSERT_FALSE(prompt_.asked.empty());
  EXPECT_EQ(prompt_.asked.back(), "Color Temperature Error");
  EXPECT_EQ(multipliers(), stored);
}

TEST_F(WhiteBalanceControlsTest, UserPresetsAreStoredRecalledAndRemoved) {
  EXPECT_FALSE(controls().boxState(kWBPreset2Button));
  setCustom(1.7f, 1.0f, 1.2f);
  send("doStoreWhiteBalancePreset");
  choosePopup(kStoreWBPresetPopup, "", kStoreUserPreset2);
  send("doSaveWBPreset");
  EXPECT_TRUE(controls().boxState(kWBPreset2Button));
  EXPECT_EQ(defaults_.float_for_key("WBPreset2Red"), 1.7f);

  setCustom(1.0f, 1.0f, 1.0f);
  send("doWhiteBalanceUserPreset2");
  EXPECT_EQ(multipliers(), (std::array<float, 3>{1.7f, 1.0f, 1.2f}));

  send("doStoreWhiteBalancePreset");
  choosePopup(kStoreWBPresetPopup, "", kStoreUserPreset2);
  controls().setBoxState(kStoreWBPresetResetBox, true);
  send("doSaveWBPreset");
  EXPECT_FALSE(controls().boxState(kWBPreset2Button));
  EXPECT_FALSE(defaults_.object("WBPreset2Red"));
}

TEST_F(WhiteBalanceControlsTest, TheStoreSheetKeepsACameraPresetForTheImagesCamera) {
  const auto document = openImage("Body A");
  controller_->imageLoaded(document);
  setCustom(1.4f, 1.0f, 1.9f);
  send("doStoreWhiteBalancePreset");
  choosePopup(kStoreWBPresetPopup, "", kWhiteBalanceFlash);
  send("doSaveWBPreset");
  float red = 0, green = 0, blue = 0;
  ASSERT_TRUE(catalog_.loadPreset(kWhiteBalanceFlash, EngineDocument(document).cameraID(), &red,
                                  &green, &blue));
  EXPECT_EQ((std::array<float, 3>{red, green, blue}), (std::array<float, 3>{1.4f, 1.0f, 1.9f}));
  // Choosing the preset now takes the stored values, not the file's.
  choosePopup(kWhiteBalancePopup, "doWhiteBalanceChange", kWhiteBalanceFlash);
  EXPECT_TRUE(itemEnabled((kWhiteBalanceFlash)));
}

TEST_F(WhiteBalanceControlsTest, ChangesWhileThePreviewIsOffAreStored) {
  auto processor = std::make_shared<panel_test::RecordingProcessor>();
  controller_->imageLoaded(openImage("Body A"));
  // The DNG opens on its DNG page; on the RGB page a dropper change is plain custom.
  controller_->controls().selectPopupTag(kWBTabView, static_cast<int32_t>(WBPage::Multipliers));
  controller_->doEnablePreviewChange(false);
  controller_->setPreviewProcessor(processor);  // parked while the preview is off
  send("doWBBlueBalanceChange", ControlSender::value(1.9));
  controller_->setWBValues(1.2f, 1.0f, 1.0f, true);
  EXPECT_EQ(multipliers(), (std::array<float, 3>{1.2f, 1.0f, 1.0f}));
  EXPECT_EQ(settings().whiteBalanceType(), kWhiteBalanceCustom);
  EXPECT_TRUE(processor->sent.empty());
}

}  // namespace
