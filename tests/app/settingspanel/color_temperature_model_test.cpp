// The two-point temperature model, the correction value and the searches back to multipliers.
#include "app/settingspanel/color_temperature_model.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Tungsten 0.5, 1, 2 at 2800 K and daylight 2, 1, 1 at 5500 K.
TemperaturePresets chartPresets() {
  TemperaturePresets presets;
  presets.tungsten = WBTriple{0.5, 1.0, 2.0};
  presets.daylight = WBTriple{2.0, 1.0, 1.0};
  return presets;
}

TEST(ColorTemperatureModel, PassesThroughBothPresetsAndReadsBeyondThePoleAsTheCeiling) {
  const auto model = ColorTemperatureModel::fit(chartPresets());
  ASSERT_TRUE(model);
  EXPECT_NEAR(model->temperatureOf({2.0, 1.0, 1.0}), 5500.0, 1e-9);
  EXPECT_NEAR(model->temperatureOf({0.5, 1.0, 2.0}), 2800.0, 1e-9);
  // N = (2800 ln 0.25 - 5500 ln 2) / 2700; the pole lies at ln(r / b) = -N, r / b near 17.3.
  const double n = (2800.0 * std::log(0.25) - 5500.0 * std::log(2.0)) / 2700.0;
  EXPECT_NEAR(model->temperatureOf({std::exp(-n) * 1.01, 1.0, 1.0}), kBeyondModelKelvin, 0.0);
  EXPECT_NEAR(model->temperatureOf({20.0, 1.0, 1.0}), kBeyondModelKelvin, 0.0);
  // A blue multiplier of 0 reads as a tiny one instead of dividing by it.
  EXPECT_TRUE(std::isfinite(model->temperatureOf({1.0, 1.0, 0.0})));
}

TEST(ColorTemperatureModel, FitsNothingWithoutTwoUsablePresetsAtTwoTemperatures) {
  struct Case {
    const char* what;
    TemperaturePresets presets;
  };
  TemperaturePresets equalKelvin = chartPresets();
  equalKelvin.tungstenKelvin = equalKelvin.daylightKelvin = 5000.0;
  TemperaturePresets noTungsten = chartPresets();
  noTungsten.tungsten.reset();
  TemperaturePresets zeroRed = chartPresets();
  zeroRed.daylight = WBTriple{0.0, 1.0, 1.0};
  const Case cases[] = {{"equal temperatures", equalKelvin},
                        {"no tungsten preset", noTungsten},
                        {"a channel at 0", zeroRed}};
  for (const Case& c : cases) {
    EXPECT_FALSE(ColorTemperatureModel::fit(c.presets)) << c.what;
    EXPECT_FALSE(searchColorTemperature(c.presets, {2.0, 1.0, 1.0}, 4000.0)) << c.what;
  }
  // A temperature of 0 from the file counts as the default, not as a fit through 0 K.
  TemperaturePresets unknownKelvin = chartPresets();
  unknownKelvin.tungstenKelvin = 0.0;
  unknownKelvin.daylightKelvin = 0.0;
  const auto model = ColorTemperatureModel::fit(unknownKelvin);
  ASSERT_TRUE(model);
  EXPECT_NEAR(model->temperatureOf({0.5, 1.0, 2.0}), kTungstenDefaultKelvin, 1e-9);
}

TEST(ColorTemperatureModel, PresetsMustShowTungstenBluerThanDaylight) {
  EXPECT_TRUE(presetsFollowTemperature(chartPresets()));
  TemperaturePresets swapped = chartPresets();
  std::swap(swapped.tungsten, swapped.daylight);
  EXPECT_FALSE(presetsFollowTemperature(swapped));
  // Missing presets read as 1, 1, 1: equal ratios contradict the model.
  EXPECT_FALSE(presetsFollowTemperature(TemperaturePresets{}));
}

TEST(ColorCorrectionValue, IsSymmetricInTheGreenRatio) {
  const WBTriple daylight{2.0, 1.0, 1.0};
  EXPECT_EQ(colorCorrectionValue(daylight, daylight), 0.0);
  EXPECT_NEAR(colorCorrectionValue({2.0, 0.5, 1.0}, daylight), 255.0, 1e-9);
  EXPECT_NEAR(colorCorrectionValue({2.0, 2.0, 1.0}, daylight), -255.0, 1e-9);
  EXPECT_EQ(colorCorrectionValue({2.0, 0.0, 1.0}, daylight), 0.0);
  EXPECT_EQ(colorCorrectionValue({2.0, 1.0, 1.0}, {0.0, 1.0, 1.0}), 0.0);
}

TEST(ColorTemperatureSearch, ReachesTheTemperatureAndKeepsTheCorrection) {
  const TemperaturePresets presets = chartPresets();
  const auto model = ColorTemperatureModel::fit(presets);
  ASSERT_TRUE(model);
  const WBTriple starts[] = {{2.0, 1.0, 1.0}, {1.2, 0.8, 1.5}};
  for (const WBTriple& start : starts) {
    for (const double kelvin : {2500.0, 4000.0, 5500.0, 7000.0, 12000.0}) {
      const auto found = searchColorTemperature(presets, start, kelvin);
      ASSERT_TRUE(found) << kelvin;
      // The last pass steps by about 0.0005 % of the red-to-blue ratio.
      EXPECT_NEAR(model->temperatureOf(*found), kelvin, kelvin * 1e-4) << kelvin;
      EXPECT_NEAR(colorCorrectionValue(*found, *presets.daylight),
                  colorCorrectionValue(start, *presets.daylight), 0.01)
          << kelvin;
    }
  }
}

TEST(ColorTemperatureSearch, StopsWhenTheModelFallsWithTheRedToBlueRatio) {
  // A tungsten preset hotter than daylight passes the ratio test but turns the model around:
  // stepping up never reaches a higher temperature.
  TemperaturePresets presets = chartPresets();
  presets.tungstenKelvin = 6000.0;
  ASSERT_TRUE(presetsFollowTemperature(presets));
  EXPECT_FALSE(searchColorTemperature(presets, {2.0, 1.0, 1.0}, 12000.0));
}

TEST(ColorCorrectionSearch, ReachesTheCorrectionAndKeepsTheRedToBlueRatio) {
  const WBTriple daylight{2.0, 1.0, 1.0};
  const WBTriple start{1.5, 1.1, 1.2};
  for (const double correction : {-300.0, -40.0, 0.0, 25.5, 255.0}) {
    const auto found = searchColorCorrection(daylight, start, correction);
    ASSERT_TRUE(found) << correction;
    EXPECT_NEAR(colorCorrectionValue(*found, daylight), correction, 0.01) << correction;
    EXPECT_NEAR((*found)[0] / (*found)[2], start[0] / start[2], 1e-9) << correction;
  }
  EXPECT_FALSE(searchColorCorrection({2.0, 0.0, 1.0}, start, 10.0));
}

}  // namespace
