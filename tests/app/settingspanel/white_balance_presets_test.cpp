// The presets an image offers: the user's catalogue before the file's own, and what the
// temperature model is fitted on.
#include "app/settingspanel/white_balance_presets.h"

#include <gtest/gtest.h>

#include "engine/processing_codes.h"
#include "rawdecoder/record/image_info.h"
#include "settings/white_balance_presets_catalog.h"
#include "tests/support/scratch_dir.h"

namespace {

// Holds image info with full daylight and tungsten multipliers, plus an empty user catalogue in a
// scratch directory.
class WhiteBalancePresetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clearing comes first, so that every colour value not set below counts as absent.
    clear_image_info(&info_);
    info_.colour.daylight_red = 2.0f;
    info_.colour.daylight_green = 1.0f;
    info_.colour.daylight_blue = 1.25f;
    info_.colour.tungsten_red = 1.0f;
    info_.colour.tungsten_green = 1.0f;
    info_.colour.tungsten_blue = 2.5f;
    // Only tungsten gets a temperature, which leaves daylight as the case of a preset without one.
    info_.colour.tungsten_temperature = 3200.0f;
  }
  void TearDown() override { release_image_info(&info_); }

  test_support::ScratchDir dir_;
  // Declared after the directory because its path is built from it during initialisation.
  QVWBPresetsCatalog catalog_{dir_.path() / "White Balance Presets"};
  _QVImageInfo info_;
};

TEST_F(WhiteBalancePresetsTest, TheFileGivesPresetsWhoseValuesAreAllSet) {
  EXPECT_EQ(fileWBPreset(info_, kWhiteBalanceDaylight), (WBTriple{2.0, 1.0, 1.25}));
  EXPECT_FALSE(fileWBPreset(info_, kWhiteBalanceShade));
  // Blue stays unset, so two values out of three still give no cloudy preset.
  info_.colour.cloudy_red = 1.5f;
  info_.colour.cloudy_green = 1.0f;
  EXPECT_FALSE(fileWBPreset(info_, kWhiteBalanceCloudy));
  EXPECT_FALSE(fileWBPreset(info_, kWhiteBalanceCustom));
  EXPECT_EQ(fileWBPresetTemperature(info_, kWhiteBalanceTungsten), 3200);
  // Multipliers alone give no temperature: 0 stands for none, both here and for the incomplete
  // cloudy preset.
  EXPECT_EQ(fileWBPresetTemperature(info_, kWhiteBalanceDaylight), 0);
  EXPECT_EQ(fileWBPresetTemperature(info_, kWhiteBalanceCloudy), 0);
}

TEST_F(WhiteBalancePresetsTest, TheUsersCataloguePresetWinsOverTheFiles) {
  ASSERT_TRUE(catalog_.savePreset(kWhiteBalanceDaylight, "Body_1", 1.8f, 1.0f, 1.4f));
  EXPECT_EQ(cameraWBPreset(catalog_, "Body_1", info_, kWhiteBalanceDaylight),
            (WBTriple{1.8f, 1.0f, 1.4f}));
  // Catalogue presets are kept per camera, so another body still gets the file's values.
  EXPECT_EQ(cameraWBPreset(catalog_, "Body_2", info_, kWhiteBalanceDaylight),
            (WBTriple{2.0, 1.0, 1.25}));
  // Each preset is looked up on its own, so one result can mix sources: daylight from the
  // catalogue, tungsten and its temperature from the file.
  const TemperaturePresets presets = temperaturePresets(catalog_, "Body_1", info_);
  EXPECT_EQ(presets.daylight, (WBTriple{1.8f, 1.0f, 1.4f}));
  EXPECT_EQ(presets.tungsten, (WBTriple{1.0, 1.0, 2.5}));
  EXPECT_EQ(presets.tungstenKelvin, 3200.0);
  // No daylight temperature in the file: the model takes its default.
  EXPECT_EQ(presets.daylightKelvin, 0.0);
  // The missing daylight temperature does not stop the fit. Daylight's red over blue, 1.8 / 1.4 or
  // about 1.29, is well above tungsten's 1 / 2.5 = 0.4.
  EXPECT_TRUE(ColorTemperatureModel::fit(presets));
}

TEST_F(WhiteBalancePresetsTest, AnalogBalanceNeedsAllThreeValues) {
  EXPECT_EQ(fileAnalogBalance(info_), (std::array<float, 3>{1.0f, 1.0f, 1.0f}));
  info_.colour.camera_analog_balance_red = 1.1f;
  info_.colour.camera_analog_balance_green = 1.0f;
  // With blue still missing, the red value of 1.1 is not used either; the whole balance stays at
  // ones.
  EXPECT_EQ(fileAnalogBalance(info_), (std::array<float, 3>{1.0f, 1.0f, 1.0f}));
  info_.colour.camera_analog_balance_blue = 0.9f;
  EXPECT_EQ(fileAnalogBalance(info_), (std::array<float, 3>{1.1f, 1.0f, 0.9f}));
}

}  // namespace
