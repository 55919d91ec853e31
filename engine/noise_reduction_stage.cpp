/*
 * Turns the user's noise reduction settings, the record's ISO speed and the render scale into
 * strengths for two kinds of noise reduction. Both public functions take the same path: check the
 * settings version and scale, shrink the settings for reduced renders, drop what has become too
 * small, then multiply by factors drawn from noise_iso_factor. When nothing is left to do they
 * return the result as default constructed.
 */
#include "engine/noise_reduction_stage.h"

#include <algorithm>
#include <cmath>

#include "engine/processing_parameters.h"
#include "rawdecoder/image_info.h"

namespace {

constexpr int32_t kOpponentSettingsVersion = 30;
constexpr float kDecoderReducedNoiseFactor = 2.0f;

// Foveon images need at least the chroma level their ISO factor calls for.
int32_t foveon_level(int32_t level, float k, float h) {
  // At k = 2 and h = 1.5 a level of 1 becomes 2, and a level of 0 is also raised to 2.
  return std::max(static_cast<int32_t>(level * static_cast<double>(h) + 0.5),
                  static_cast<int32_t>(k + 0.5));
}

// Any positive setting starts from a base of 0.1 * h: 10 at h = 1.5 gives 0.15 + 0.75 = 0.9, while
// 0 gives none.
float early_strength(float early, float h) {
  return early > 0 ? 0.1f * h + h * early / 20.0f : 0.0f;
}

}  // namespace

float noise_iso_factor(const _QVImageInfo& info) {
  if (info.using_apple_cg_raw_autoNoiseReduction) return kDecoderReducedNoiseFactor;
  struct Step {
    uint32_t below;
    float factor;
  };
  // The bounds are exclusive and the first match wins, so the steps must stay in ascending order.
  // ISO 200 gives 1, ISO 201 gives 1.19, and 2201 or more falls through to 4.
  static constexpr Step kSteps[] = {{201, 1.0f}, {281, 1.19f},  {401, 1.41f},  {561, 1.68f},
                                    {801, 2.0f}, {1101, 2.38f}, {1601, 2.83f}, {2201, 3.36f}};
  for (const Step& step : kSteps)
    if (info.iso_speed[0] < step.below) return step.factor;
  return 4.0f;
}

OpponentNoiseReduction opponent_noise_reduction(const ProcessingParameters& params,
                                                const _QVImageInfo& info, double detail_scale,
                                                int32_t bw_type) {
  OpponentNoiseReduction call;
  // Written as a negated comparison so that a NaN scale is turned away as well as zero and
  // negative ones.
  if (params.nrVersion < kOpponentSettingsVersion || !(detail_scale > 0)) return call;
  float early = params.nrEarlyStage, a = params.nrARadius, b = params.nrBRadius;
  int32_t level = params.nrChromalogic;
  // Reduced renders scale the strengths by the area.
  const auto s = static_cast<float>(detail_scale);
  if (s < 1.0f) {
    // At half scale q is 0.25: an early setting of 10 becomes 2.5, while 3 becomes 0.75 and is
    // dropped.
    const float q = s * s;
    early = early * q >= 1.0f ? early * q : 0.0f;
    a = a * q >= 1.0f ? a * q : 0.0f;
    b = b * q >= 0.1f ? b * q : 0.0f;
    level = static_cast<int32_t>(q * static_cast<float>(level));
  }
  // Tested before foveon_level, whose minimum would otherwise turn noise reduction on with every
  // setting at zero.
  if (!(early > 0 || a > 0 || b > 0 || level > 0)) return call;
  const float k = noise_iso_factor(info);
  // Halfway between 1 and k, a gentler rise with ISO: k = 4 gives 2.5. Chroma below takes the full
  // k.
  const float h = (k + 1.0f) / 2.0f;
  call.level = info.is_foveon ? foveon_level(level, k, h) : level;
  call.early = early_strength(early, h);
  call.luma = b * 0.5f * h;
  call.chroma = a > 0 ? a / 3.0f * k : 0.0f;
  call.mono = bw_type != 0;
  return call;
}

LightnessNoiseReduction lightness_noise_reduction(const ProcessingParameters& params,
                                                  const _QVImageInfo& info, double detail_scale,
                                                  int32_t bw_type) {
  LightnessNoiseReduction call;
  if (params.nrVersion < kOpponentSettingsVersion || !(detail_scale > 0)) return call;
  float early = params.nrEarlyStage, b = params.nrBRadius;
  int32_t chroma = params.nrChromalogic;
  if (params.nrARadius > 0) {
    // This call has no separate chroma radius, so the radius is folded into the level: a level of
    // 2 with a radius of 4.7 gives max(3, 4) = 4. A positive radius yields at least 1.
    chroma = std::max(chroma + 1, static_cast<int32_t>(params.nrARadius));
    if (chroma < 2) chroma = 1;
  }
  int32_t level = bw_type == 0 ? chroma : 0;
  // Reduced renders scale the strengths by the cube of the scale.
  const auto s = static_cast<float>(detail_scale);
  if (s < 1.0f) {
    // At half scale q is 0.125, so an early setting of 8 just survives as 1 and 7 is dropped.
    const float q = s * s * s;
    early = early * q >= 1.0f ? early * q : 0.0f;
    b = b * q >= 0.1f ? b * q : 0.0f;
    level = static_cast<int32_t>(q * static_cast<float>(level));
  }
  if (!(early > 0 || b > 0 || level > 0)) return call;
  const float k = noise_iso_factor(info);
  const float h = (k + 1.0f) / 2.0f;
  call.level = info.is_foveon ? foveon_level(level, k, h) : level;
  call.strength = early_strength(early, h);
  call.guide_strength = b * 0.5f * h;
  return call;
}
