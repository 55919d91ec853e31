/*
 * Gets the model's matrix at the inverse white-balance multipliers and stores it transposed in the
 * job, which stays untouched on failure.
 */
#include "engine/dng_color_model_matrix.h"

#include "color/dng_camera_color_model.h"

bool applyDngColorModelMatrix(core_strip_job& job, const DngColorSpecModel& model,
                                  const ProcessingParameters& p) {
  double m[3][3];
  if (!model.getCameraToRIMM(m, 1.0 / p.redMultiplier, 1.0 / p.greenMultiplier,
                             1.0 / p.blueMultiplier)) {
    return false;
  }
  // m[2][0] divided by multipliers[0] lands in matrix[2].
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 3; ++j)
      job.matrix[static_cast<size_t>(k * 3 + j)] = static_cast<float>(m[j][k] / job.multipliers[k]);
  return true;
}
