#pragma once

#include <cstdint>

class QVSettings;

// The demosaic method the settings choose, with the fill light its method adds.
struct DemosaicStage {
  int32_t demosaicType = 0;  // a demosaic method code
  float fillLightBoost = 0.0f;

  static DemosaicStage from_settings(const QVSettings& settings);
  bool operator==(const DemosaicStage&) const = default;
};
