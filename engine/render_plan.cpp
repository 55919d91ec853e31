#include "engine/render_plan.h"

#include <cmath>

namespace {

CoreCurve curveOf(const std::vector<float>& table) {
  if (table.empty()) return {};
  return {table.size() - 1, table.data()};
}

}  // namespace

float cameraCompensation(const ProcessingParameters& p) {
  // An override below -1 stop means none.
  const float baseline = p.colorMatrix.override_camera_baseline_exp_comp >= -1.0f
                             ? p.colorMatrix.override_camera_baseline_exp_comp
                             : p.camera_baseline_exp_comp;
  return baseline + p.camera_iso_exp_comp + p.camera_edr_exp_comp;
}

float exposureFactor(const ProcessingParameters& p) {
  return static_cast<float>(std::exp2(static_cast<double>(p.exposureControls.set_exp_comp) +
                                      static_cast<double>(cameraCompensation(p))));
}

core_strip_job coreSettingsFromParameters(const ProcessingParameters& p,
                                             const ToneCurveTables& tables) {
  core_strip_job job;
  job.black = p.blackSubtractedForVignette ? 0.0f : p.black;
  const float white = p.blackSubtractedForVignette ? p.src_max - p.black : p.src_max;
  job.signedWhite = p.exposureControls.invertNegative ? -white : white;
  job.multipliers[0] = p.redMultiplier;
  job.multipliers[1] = p.greenMultiplier;
  job.multipliers[2] = p.blueMultiplier;
  job.matrix = p.usingEmbeddedProfile ? p.embeddedColorMatrix : p.colorMatrix.matrix;
  job.cameraCompensation = cameraCompensation(p);
  job.userCompensation = p.exposureControls.set_exp_comp;
  job.highlightRecovery = p.exposureControls.highlightRecovery;
  job.highlightCorrection = p.exposureControls.highlightCorrection;
  job.shadowFineTune = p.exposureControls.shadowFineTune;
  job.shadowCorrection = p.exposureControls.shadowCorrection;
  job.red = curveOf(tables.red);
  job.green = curveOf(tables.green);
  job.blue = curveOf(tables.blue);
  if (toneByKernel(p.tone.brightnessType)) {
    job.brightnessShadows = p.tone.brightnessShadows;
    job.brightnessMidtones = p.tone.brightnessMidtones;
    job.brightnessHighlights = p.tone.brightnessHighlights;
  }
  job.contrastType = p.tone.contrastType;
  if (toneByKernel(p.tone.contrastType)) job.contrast = p.tone.contrast;
  job.fillLight = p.tone.fillLight + p.demosaic.fillLightBoost;
  return job;
}
