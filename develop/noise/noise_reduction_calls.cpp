/*
 * Translates the noise reduction settings into the parameters of the individual noise stages for
 * one image and render scale. The settings version decides which family applies: the older
 * functions decline from the opponent version on, and the opponent and lightness functions decline
 * before it. Strengths are adjusted by a factor looked up from the image's ISO. A stage that
 * should not run gets a default-constructed call back, so callers can ask for each one without
 * checking first.
 */
#include "develop/noise/noise_reduction_calls.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "rawdecoder/record/image_info.h"
#include "settings/settings_codes.h"

namespace {

// Early restorations weaker than this are not run; wavelet strengths are capped.
constexpr float kLeastOlderRestoration = 0.01f;
constexpr float kMostOlderWavelet = 2500.0f;
constexpr float kDecoderReducedNoiseFactor = 2.0f;

// Foveon images need at least the chroma level their ISO factor calls for.
int32_t foveon_level(int32_t level, float k, float h) {
  // Both values are rounded before the larger is taken. With k = 2 and h = 1.5, level 3 becomes 5,
  // while level 0 is raised to 2.
  return std::max(static_cast<int32_t>(level * static_cast<double>(h) + 0.5),
                  static_cast<int32_t>(k + 0.5));
}

// An active stage starts from a base of 0.1 x h, and zero stays zero: early 10 with h = 1 gives
// 0.1 + 0.5 = 0.6.
float early_strength(float early, float h) {
  return early > 0 ? 0.1f * h + h * early / 20.0f : 0.0f;
}

// `below` is exclusive: ISO 200 takes the first step and 201 the second. In each step the divisor
// is the mean of 1 and the factor, such as 1.205 for 1.41.
struct IsoStep {
  uint32_t below;
  float factor;
  float divisor;
};

const IsoStep& iso_step(const _QVImageInfo& info) {
  static constexpr IsoStep kSteps[] = {
      {201, 1.0f, 1.0f},     {281, 1.19f, 1.095f}, {401, 1.41f, 1.205f},
      {561, 1.68f, 1.34f},   {801, 2.0f, 1.5f},    {1101, 2.38f, 1.69f},
      {1601, 2.83f, 1.915f}, {2201, 3.36f, 2.18f}, {UINT32_MAX, 4.0f, 2.5f}};
  for (const IsoStep& step : kSteps)
    if (info.metadata.iso_speed[0] < step.below) return step;
  // Reached only when the speed is not below even the largest limit; the last step then applies.
  return kSteps[std::size(kSteps) - 1];
}

// Settings of version 20 scale their older stages by ISO, except for standard images and
// images whose decoder already reduced noise.
bool scales_by_iso(const NoiseReductionStage& nr, const _QVImageInfo& info) {
  return nr.nrVersion == kNoiseReductionIsoScaled && !info.is_standard_image &&
         !info.using_apple_cg_raw_autoNoiseReduction;
}

}  // namespace

float noise_iso_factor(const _QVImageInfo& info) {
  if (info.using_apple_cg_raw_autoNoiseReduction) return kDecoderReducedNoiseFactor;
  return iso_step(info).factor;
}

// Unlike the factor, this has no exception for decoder-reduced noise. The older Lab stage divides
// by it only when scales_by_iso has ruled that case out.
float noise_iso_divisor(const _QVImageInfo& info) { return iso_step(info).divisor; }

OlderEarlyNoiseReduction older_early_noise_reduction(const NoiseReductionStage& nr,
                                                     const _QVImageInfo& info, double detail_scale,
                                                     bool foveon) {
  OlderEarlyNoiseReduction call;
  const float e = nr.nrEarlyStage;
  // The negated comparisons also turn the stage off when a value is NaN.
  if (nr.nrVersion < 1 || nr.nrVersion >= kNoiseReductionOpponent ||
      !(detail_scale >= kFineDetailMinScale) || !(e > 0) || foveon)
    return call;
  float restoration = 0.25f * e / 255.0f;
  float wavelet = (50.0f * e + 100.0f) / 65535.0f / 3.0f;
  if (scales_by_iso(nr, info)) {
    const float k = noise_iso_factor(info);
    restoration *= k;
    wavelet *= (k + 1.0f) / 2.0f;
  }
  call.runs = true;
  // A weak restoration is dropped on its own and the wavelet part still runs. An early stage of 10
  // without ISO scaling gives 0.0098, which becomes 0, beside a wavelet strength of about 0.0031.
  call.strength = restoration < kLeastOlderRestoration ? 0.0f : restoration;
  call.wavelet = std::min(wavelet, kMostOlderWavelet);
  return call;
}

OlderLabNoiseReduction older_lab_noise_reduction(const NoiseReductionStage& nr,
                                                 const _QVImageInfo& info, double detail_scale) {
  OlderLabNoiseReduction call;
  const float a = nr.nrARadius;
  if (!(detail_scale >= kFineDetailMinScale) || nr.nrVersion >= kNoiseReductionOpponent ||
      !((nr.nrVersion > 0 && nr.nrChromalogic > 0) || a > 0))
    return call;
  call.chroma = true;
  // Lambda falls as the radius grows: 2.5 gives 10. A radius of 0, possible when only the chroma
  // level asked for the stage, gives 0 instead of 30.
  call.lambda = a == 0 ? 0.0f : 30.0f - 8.0f * a;
  if (scales_by_iso(nr, info)) call.lambda /= noise_iso_divisor(info);
  call.level = nr.nrChromalogic;
  if (info.sigma.is_foveon) {
    const float k = noise_iso_factor(info);
    // Rounds the level times the mean of 1 and k: level 3 with k = 2 gives 5. The next step raises
    // a lower result to the rounded k.
    if (nr.nrVersion == kNoiseReductionIsoScaled)
      call.level = static_cast<int32_t>(call.level * static_cast<double>(k + 1.0f) / 2.0 + 0.5);
    call.level = std::max(call.level, static_cast<int32_t>(k + 0.5f));
  }
  return call;
}

double noise_view_factor(bool window, double detail_scale, double backing_scale) {
  if (!window) return 1.0;
  // A backing scale that is zero or negative counts as 1, which avoids the division by zero. A
  // window at detail scale 0.5 on a backing scale of 2 gives 0.25 + 0.5 = 0.75.
  const double backing = backing_scale > 0 ? backing_scale : 1.0;
  return static_cast<float>(detail_scale * 0.5 + 1.0 / backing);
}

OpponentNoiseReduction opponent_noise_reduction(const NoiseReductionStage& nr,
                                                const _QVImageInfo& info, double detail_scale,
                                                double view_factor, int32_t bw_type) {
  OpponentNoiseReduction call;
  if (nr.nrVersion < kNoiseReductionOpponent || !(detail_scale > 0)) return call;
  float early = nr.nrEarlyStage, a = nr.nrARadius, b = nr.nrBRadius;
  int32_t level = nr.nrChromalogic;
  // Reduced renders scale the strengths by the area.
  const auto s = static_cast<float>(detail_scale * view_factor);
  // Scales of 1 and above leave the strengths alone. At 0.5 an early stage of 10 becomes 2.5, a
  // chroma radius of 3 falls to 0.75 and is dropped, and level 3 is cut to 0.
  if (s < 1.0f) {
    const float q = s * s;
    early = early * q >= 1.0f ? early * q : 0.0f;
    a = a * q >= 1.0f ? a * q : 0.0f;
    b = b * q >= 0.1f ? b * q : 0.0f;
    level = static_cast<int32_t>(q * static_cast<float>(level));
  }
  // Tested before the Foveon minimum, so that minimum cannot start a stage nothing asked for.
  if (!(early > 0 || a > 0 || b > 0 || level > 0)) return call;
  const float k = noise_iso_factor(info);
  const float h = (k + 1.0f) / 2.0f;
  call.level = info.sigma.is_foveon ? foveon_level(level, k, h) : level;
  call.early = early_strength(early, h);
  call.luma = b * 0.5f * h;
  call.chroma = a > 0 ? a / 3.0f * k : 0.0f;
  call.mono = bw_type != 0;
  return call;
}

LightnessNoiseReduction lightness_noise_reduction(const NoiseReductionStage& nr,
                                                  const _QVImageInfo& info, double detail_scale,
                                                  double view_factor, int32_t bw_type) {
  LightnessNoiseReduction call;
  if (nr.nrVersion < kNoiseReductionOpponent || !(detail_scale > 0)) return call;
  float early = nr.nrEarlyStage, b = nr.nrBRadius;
  int32_t chroma = nr.nrChromalogic;
  // A chroma radius raises the level by one, or to the radius's integer part if that is larger:
  // level 0 with radius 2.5 gives 2, and with radius 0.5 gives 1.
  if (nr.nrARadius > 0) {
    chroma = std::max(chroma + 1, static_cast<int32_t>(nr.nrARadius));
    if (chroma < 2) chroma = 1;
  }
  // Black-and-white types ask for no chroma level, though on Foveon images the minimum below still
  // applies once another strength keeps the stage running.
  int32_t level = bw_type == 0 ? chroma : 0;
  // Reduced renders scale the strengths by the cube of the scale.
  const auto s = static_cast<float>(detail_scale * view_factor);
  if (s < 1.0f) {
    // At a scale of 0.5 the factor is 0.125: an early stage of 10 becomes 1.25, and a luminance
    // radius of 0.6 falls to 0.075 and is dropped.
    const float q = s * s * s;
    early = early * q >= 1.0f ? early * q : 0.0f;
    b = b * q >= 0.1f ? b * q : 0.0f;
    level = static_cast<int32_t>(q * static_cast<float>(level));
  }
  if (!(early > 0 || b > 0 || level > 0)) return call;
  const float k = noise_iso_factor(info);
  const float h = (k + 1.0f) / 2.0f;
  call.level = info.sigma.is_foveon ? foveon_level(level, k, h) : level;
  call.strength = early_strength(early, h);
  call.guide_strength = b * 0.5f * h;
  return call;
}
