/*
 * Checks how settings become a NoiseReductionStage row and how two such rows compare. row_of takes
 * default settings, switches noise reduction on, applies a test's change and converts the result.
 * The first test builds an old and a new row this way and reads the change flags; the second looks
 * at what is left in a row that is switched off.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "develop/noise/noise_reduction.h"
#include "settings/qv_settings.h"

namespace {

// The type is set to 1 before `change` runs, so noise reduction is on unless the change itself
// sets the type to 0.
NoiseReductionStage row_of(const std::function<void(SettingsScalars&)>& change) {
  QVSettings settings;
  SettingsScalars& f = settings.scalars();
  f.noiseReductionType = 1;
  change(f);
  return NoiseReductionStage::from_settings(settings);
}

// `before` and `after` are each applied to fresh settings, not one on top of the other. In
// offWithPattern the new row has no pattern filter at all, so anyFilter has to come from what the
// old row had on.
struct FilterCase {
  std::string name;
  std::function<void(SettingsScalars&)> before;
  std::function<void(SettingsScalars&)> after;
  bool mosaicFilter, anyFilter, earlyStage;
};

// Which filter changes a new row reports against the one before: a mosaic filter that moves
// while noise reduction stays on, the soft look, or any filter switched off with it.
TEST(NoiseReductionStage, FilterChangesFromThePreviousRow) {
  const auto none = [](SettingsScalars&) {};
  // The flags stay apart: switching the pattern filter on while the type stays 1 sets
  // mosaicFilter, but losing that filter through type 0 sets anyFilter instead.
  const std::vector<FilterCase> cases = {
      {"same", none, none, false, false, false},
      {"radiiOnly", none, [](SettingsScalars& f) { f.noiseReductionLuminance = 30; }, false, false,
       false},
      {"hotThreshold", none, [](SettingsScalars& f) { f.noiseReductionHotThreshold = 5; }, true,
       false, false},
      {"thresholdsWhileFilterOff", [](SettingsScalars& f) { f.noiseReductionHotThreshold = 8; },
       [](SettingsScalars& f) { f.noiseReductionHotThreshold = 9; }, true, false, false},
      {"pattern", none, [](SettingsScalars& f) { f.noiseReductionPatternFilterEnabled = true; },
       true, false, false},
      {"softLook", none, [](SettingsScalars& f) { f.noiseReductionSoftLookEnabled = true; }, false,
       true, false},
      {"early", none, [](SettingsScalars& f) { f.noiseReductionEarlyStage = 2; }, false, false,
       true},
      {"offWithoutFilters", none, [](SettingsScalars& f) { f.noiseReductionType = 0; }, false,
       false, false},
      {"offWithPattern", [](SettingsScalars& f) { f.noiseReductionPatternFilterEnabled = true; },
       [](SettingsScalars& f) { f.noiseReductionType = 0; }, false, true, false},
      {"offWithHotPixels", [](SettingsScalars& f) { f.noiseReductionDeadThreshold = 3; },
       [](SettingsScalars& f) { f.noiseReductionType = 0; }, false, true, false},
      {"offWithEarly", [](SettingsScalars& f) { f.noiseReductionEarlyStage = 4; },
       [](SettingsScalars& f) { f.noiseReductionType = 0; }, false, false, true},
  };
  for (const FilterCase& c : cases) {
    const NoiseReductionStage::FilterChanges changes =
        row_of(c.after).filter_changes_from(row_of(c.before));
    EXPECT_EQ(changes.mosaicFilter, c.mosaicFilter) << c.name;
    EXPECT_EQ(changes.anyFilter, c.anyFilter) << c.name;
    EXPECT_EQ(changes.earlyStage, c.earlyStage) << c.name;
  }
}

// Off, the row keeps nothing of the filters and radii the settings still hold.
TEST(NoiseReductionStage, OffClearsTheFiltersAndRadii) {
  const NoiseReductionStage off = row_of([](SettingsScalars& f) {
    f.noiseReductionType = 0;
    f.noiseReductionHotThreshold = 2;
    f.noiseReductionPatternFilterEnabled = true;
    f.noiseReductionChrominance = 40;
    f.noiseReductionChromalogic = 3;
    f.noiseReductionEarlyStage = 5;
    f.noiseReductionVersion = 20;
  });
  EXPECT_FALSE(off.nrHotDeadFilterEnabled);
  // Cleared means 7 here, not 0: in hot_dead_pixels_test a hot threshold of 0 removes a hot sample
  // and 7 keeps it.
  EXPECT_EQ(off.nrHotThreshold, 7);
  EXPECT_FALSE(off.nrPatternFilterEnabled);
  EXPECT_EQ(off.nrARadius, 0.0f);
  EXPECT_EQ(off.nrChromalogic, 0);
  EXPECT_EQ(off.nrEarlyStage, 0.0f);
  // The version passes through even when the row is off.
  EXPECT_EQ(off.nrVersion, 20);
}

}  // namespace
