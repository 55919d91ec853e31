#pragma once

#include <cstdint>

class QVSettings;

// Noise reduction (`nrType` 0 is off) and the CFA filters that run before demosaicing. With
// noise reduction off the radii, the filters and the early stage are off too. The demosaic
// choice also sets the soft look (on for the soft-look method) until these settings come next.
struct NoiseReductionStage {
  int32_t nrType = 0;
  int32_t nrVersion = 0;                // a NoiseReductionVersion code
  float nrARadius = 0.0f;               // chrominance, the setting / 10
  float nrBRadius = 0.0f;               // luminance, the setting / 10
  bool nrHotDeadFilterEnabled = false;  // on when either threshold is below 7
  int32_t nrHotThreshold = 6;
  int32_t nrDeadThreshold = 6;
  bool nrPatternFilterEnabled = false;
  bool nrSoftLookEnabled = false;
  int32_t nrChromalogic = 0;
  float nrEarlyStage = 0.0f;

  // Which changes from `previous` make the data before demosaicing differ: the processor
  // decides per image which of them need a new demosaic.
  struct FilterChanges {
    bool mosaicFilter = false;  // the hot and dead pixel or the pattern filter, still on
    bool anyFilter = false;     // the soft look, or any filter turned off with noise reduction
    bool earlyStage = false;    // read while demosaicing Foveon images
  };

  static NoiseReductionStage from_settings(const QVSettings& settings);
  FilterChanges filter_changes_from(const NoiseReductionStage& previous) const;
  bool operator==(const NoiseReductionStage&) const = default;
};
