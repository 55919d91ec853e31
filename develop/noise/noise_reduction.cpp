/*
 * Turns the user's settings into the noise reduction stage and reports which changes between two
 * stages affect the data before demosaicing.
 */
#include "develop/noise/noise_reduction.h"

#include "settings/qv_settings.h"

namespace {

// A threshold of 7 or more turns its half of the hot and dead pixel filter off.
constexpr int32_t kThresholdOff = 7;

}  // namespace

NoiseReductionStage NoiseReductionStage::from_settings(const QVSettings& s) {
  NoiseReductionStage row;
  row.nrType = s.noiseReductionType();
  row.nrVersion = s.noiseReductionVersion();
  // The remaining fields keep their defaults, which are zero or false. Only the thresholds need
  // setting, as their default of 6 would mean an active test.
  if (row.nrType == 0) {
    row.nrHotThreshold = row.nrDeadThreshold = kThresholdOff;
    return row;
  }
  row.nrARadius = static_cast<float>(s.noiseReductionChrominance()) * 0.1f;
  row.nrBRadius = static_cast<float>(s.noiseReductionLuminance()) * 0.1f;
  row.nrHotThreshold = s.noiseReductionHotThreshold();
  row.nrDeadThreshold = s.noiseReductionDeadThreshold();
  // One active half is enough: thresholds of 7 and 3 enable the filter.
  row.nrHotDeadFilterEnabled =
      row.nrHotThreshold < kThresholdOff || row.nrDeadThreshold < kThresholdOff;
  row.nrPatternFilterEnabled = s.noiseReductionPatternFilterEnabled();
  row.nrSoftLookEnabled = s.noiseReductionSoftLookEnabled();
  row.nrChromalogic = s.noiseReductionChromalogic();
  row.nrEarlyStage = static_cast<float>(s.noiseReductionEarlyStage());
  return row;
}

NoiseReductionStage::FilterChanges NoiseReductionStage::filter_changes_from(
    const NoiseReductionStage& previous) const {
  FilterChanges changes;
  // Compared before the type is looked at, so switching noise reduction off still reports an early
  // stage that falls to 0.
  changes.earlyStage = nrEarlyStage != previous.nrEarlyStage;
  // With noise reduction now off, what matters is whether a filter had been running. The mosaic
  // flag stays false and anyFilter carries the change.
  if (nrType == 0) {
    changes.anyFilter = previous.nrHotDeadFilterEnabled || previous.nrPatternFilterEnabled ||
                        previous.nrSoftLookEnabled;
    return changes;
  }
  changes.mosaicFilter = nrHotThreshold != previous.nrHotThreshold ||
                         nrDeadThreshold != previous.nrDeadThreshold ||
                         nrHotDeadFilterEnabled != previous.nrHotDeadFilterEnabled ||
                         nrPatternFilterEnabled != previous.nrPatternFilterEnabled;
  changes.anyFilter = nrSoftLookEnabled != previous.nrSoftLookEnabled;
  return changes;
}
