/*
 * Fills the stage by position, so these getters must follow the order of ExposureStage's fields.
 */
#include "develop/exposure.h"

#include "settings/qv_settings.h"

ExposureStage ExposureStage::from_settings(const QVSettings& s) {
  return {s.invertNegative(),      s.exposureCompensation(), s.highlightRecovery(),
          s.highlightCorrection(), s.shadowFineTune(),       s.shadowCorrection()};
}
