/*
 * Turns the noise settings and the facts of one render into filter steps. Each function decides at
 * once whether its stage applies and returns without adding anything if it does not; otherwise it
 * queues a lambda, which the render runs later in the order of adding. The lambdas capture their
 * numbers by value, so they do not depend on the settings or facts still being there when they
 * run. The noise filters are handed the same scratch planes, so filters that use them have to run
 * one after another.
 */
#include "develop/noise/noise_steps.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "denoise/noise_reduction_blur.h"
#include "denoise/noise_reduction_chroma.h"
#include "denoise/noise_reduction_chroma_difference.h"
#include "denoise/noise_reduction_luma.h"
#include "denoise/noise_reduction_median.h"
#include "denoise/noise_reduction_opponent.h"
#include "denoise/noise_reduction_rgb.h"
#include "denoise/tv_restoration.h"
#include "develop/noise/hot_dead_pixels.h"
#include "develop/noise/noise_reduction_calls.h"
#include "platform/dispatch/parallel_bands.h"
#include "rawdecoder/record/image_info.h"
#include "settings/settings_codes.h"

namespace {

constexpr std::string_view kNoiseStatus = "Noise reduction...";
constexpr double kLabChromaProgress = 56;
constexpr double kLuminanceProgress = 64;
constexpr double kLightnessProgress = 68;

// The early median and blur of the first settings version: the setting / 50 is s; the median
// blends in 8 s, at most 0.8; above 0.1, each channel is blurred by its own share of s.
constexpr float kEarlyStageScale = 50.0f;
// With these constants the median reaches its cap at setting 5, where s is 0.1 and 8 s is 0.8. The
// channel blur sets in just above that setting, so from there on only the blur grows.
constexpr float kEarlyMedianGain = 8.0f;
constexpr float kMostMedianBlend = 0.8f;
constexpr float kLeastBlur = 0.1f;
constexpr float kEarlyRedSigma = 1.25f;
constexpr float kEarlyGreenSigma = 1.0f;
constexpr float kEarlyBlueSigma = 1.6f;
// The first version's Lab colour blur: sigmas of a and b per unit of the chroma radius.
constexpr float kASigma = 2.0f;
constexpr float kBSigma = 2.2f;
// The luminance blur's sigma is the luminance radius over this.
constexpr float kLuminanceSigmaDivisor = 5.0f;

// The chroma passes of older settings: the smoothing modes for each chroma level.
std::vector<int32_t> chroma_pass_modes(int32_t level) {
  // Row `level - 1` holds the modes in the order they run: level 1 is a single pass of mode 0,
  // level 4 runs modes 0, 2 and 1. The range check keeps the index inside the table.
  static const std::vector<int32_t> kModes[] = {
      {0}, {0, 1}, {0, 2}, {0, 2, 1}, {0, 2, 2}, {0, 2, 2, 1}, {0, 2, 2, 2}, {0, 2, 2, 2, 1}};
  // A level above 8 falls back to the single pass of mode 0; the one caller has already turned
  // away levels of 0 and below.
  return level >= 1 && level <= 8 ? kModes[level - 1] : std::vector<int32_t>{0};
}

}  // namespace

void hot_dead_pixel_steps(const NoiseReductionStage& nr, const RenderFacts& facts,
                          RenderSteps& steps) {
  const _QVImageInfo& info = *facts.info;
  // One threshold below kHotDeadTests is enough to add the step; it is left out when both are at
  // or above it.
  if (!facts.fullDetail() || !(info.use_bag_interpolation == 0 || info.filters == kFiltersXTrans) ||
      info.sigma.is_foveon || !nr.nrHotDeadFilterEnabled ||
      !(nr.nrHotThreshold < kHotDeadTests || nr.nrDeadThreshold < kHotDeadTests))
    return;
  // This goes in through inPlace because the filter takes no scratch planes. The lambda reports
  // kStageDone whatever happens, so the step cannot fail the render and the failure text can stay
  // empty.
  steps.inPlace({}, [hot = nr.nrHotThreshold, dead = nr.nrDeadThreshold](const ImageBuffer& image) {
    auto* samples = static_cast<uint16_t*>(image.data);
    // Source and destination are the same buffer, so the filter overwrites the samples it reads.
    rgb_hot_dead_filter(static_cast<int32_t>(image.width), static_cast<int32_t>(image.height),
                        samples, samples, hot, dead);
    return kStageDone;
  });
}

void chroma_smoothing_steps(const NoiseReductionStage& nr, const RenderFacts& facts,
                            RenderSteps& steps) {
  if (!facts.fullDetail() || nr.nrVersion != kNoiseReductionOriginal || nr.nrChromalogic <= 0)
    return;
  // The list of modes is built when the step is added and moves into the lambda, so the level is
  // not looked up again at run time.
  steps.noise([modes = chroma_pass_modes(nr.nrChromalogic)](const ImageBuffer& image,
                                                           const NoisePlanes& planes) {
    // The passes run in sequence on the same image, each starting from what the one before left,
    // so the order of the modes matters.
    for (const int32_t mode : modes)
      chroma_difference_smoothing(image, planes.first_a(), planes.first_b(), mode);
  });
}

void early_median_steps(const NoiseReductionStage& nr, const RenderFacts& facts,
                        RenderSteps& steps) {
  if (!facts.fullDetail() || nr.nrVersion != kNoiseReductionOriginal || !(nr.nrEarlyStage > 0) ||
      facts.foveon)
    return;
  steps.noise([s = nr.nrEarlyStage / kEarlyStageScale](const ImageBuffer& image,
                                                      const NoisePlanes& planes) {
    // For a setting of 10, s is 0.2 and 8 s would be 1.6, so t is held at 0.8. The red, green and
    // blue blurs below then get sigmas of 0.25, 0.2 and 0.32.
    const float t = std::min(kEarlyMedianGain * s, kMostMedianBlend);
    // The medians can run in parallel because each call works on its own channel and takes no
    // shared planes.
    dispatch::parallel_bands(3, [&](int64_t channel) {
      median_blend_channel(image, static_cast<int32_t>(channel), t);
    });
    // The blurs stay in a plain loop: all three channels are given the same planes A and B, and
    // running them side by side would mix their intermediate values.
    if (s > kLeastBlur)
      for (const auto& [channel, sigma] : {std::pair{0, kEarlyRedSigma * s},
                                           {1, kEarlyGreenSigma * s}, {2, kEarlyBlueSigma * s}})
        gaussian_blur_channel(image, channel, planes.plane_a(), planes.plane_b(), sigma);
  });
}

void opponent_noise_steps(const NoiseReductionStage& nr, const RenderFacts& facts,
                          RenderSteps& steps) {
  const OpponentNoiseReduction call = opponent_noise_reduction(
      nr, *facts.info, facts.detailScale, facts.viewFactor, facts.bwType);
  // One amount above zero is enough to add the filter, which then receives the others even where
  // they are zero.
  if (!call.any()) return;
  steps.noise(
      [call](const ImageBuffer& image, const NoisePlanes& planes) {
        // The Bregman planes are the extra room requested by the second argument of noise(); the
        // other noise steps here leave that at its default of 0.
        denoise_opponent_rgb16(image, call.level, planes.a, planes.b, planes.bregman, call.early,
                               call.luma, call.chroma, call.mono);
      },
      kOpponentBregmanPlanes);
}

void older_early_noise_steps(const NoiseReductionStage& nr, const RenderFacts& facts,
                             RenderSteps& steps) {
  const OlderEarlyNoiseReduction call =
      older_early_noise_reduction(nr, *facts.info, facts.detailScale, facts.foveon);
  if (!call.any()) return;
  steps.noise([call](const ImageBuffer& image, const NoisePlanes& planes) {
    tv_denoise_rgb16(image, TV_NOISE_L1, planes.a, planes.b, kOlderEarlyGammaMode, false,
                     call.strength, call.wavelet);
  });
}

void lab_chroma_noise_steps(const NoiseReductionStage& nr, const RenderFacts& facts,
                            RenderSteps& steps) {
  const OlderLabNoiseReduction call = older_lab_noise_reduction(nr, *facts.info, facts.detailScale);
  if (!call.chroma) return;
  // The status is added only after the test above, so a render that skips this stage does not
  // announce it.
  steps.status(kNoiseStatus, kLabChromaProgress);
  if (nr.nrVersion <= kNoiseReductionOriginal)
    steps.noise([a = nr.nrARadius](const ImageBuffer& image, const NoisePlanes& planes) {
      // Channels 1 and 2 are a and b; channel 0, the lightness, is left alone. A radius of 2 gives
      // sigmas of 4 for a and 4.4 for b.
      gaussian_blur_channel(image, 1, planes.plane_a(), planes.plane_b(), kASigma * a);
      gaussian_blur_channel(image, 2, planes.plane_a(), planes.plane_b(), kBSigma * a);
    });
  else
    steps.noise([call](const ImageBuffer& image, const NoisePlanes& planes) {
      tv_denoise_chroma_rgb16(image, TV_NOISE_L2, call.level, planes.a, planes.b, call.lambda);
    });
}

void luminance_noise_steps(const NoiseReductionStage& nr, const RenderFacts& facts,
                           RenderSteps& steps) {
  // Writing the radius test as a negated comparison also turns away a value that is not a number.
  if (!facts.fullDetail() || nr.nrVersion >= kNoiseReductionOpponent || !(nr.nrBRadius > 0))
    return;
  steps.status(kNoiseStatus, kLuminanceProgress);
  steps.noise([b = nr.nrBRadius](const ImageBuffer& image, const NoisePlanes& planes) {
    // The radius itself serves as the blend amount up to 0.8. At 0.5 the image gets the median
    // alone, since 0.5 / 5 does not exceed 0.1; at 2 the blend is 0.8 and a blur with sigma 0.4
    // follows.
    median_blend_luminance(image, std::min(b, kMostMedianBlend));
    if (b / kLuminanceSigmaDivisor > kLeastBlur)
      gaussian_blur_channel(image, 0, planes.plane_a(), planes.plane_b(),
                            b / kLuminanceSigmaDivisor);
  });
}

void lightness_noise_steps(const NoiseReductionStage& nr, const RenderFacts& facts,
                           RenderSteps& steps) {
  const LightnessNoiseReduction call = lightness_noise_reduction(
      nr, *facts.info, facts.detailScale, facts.viewFactor, facts.bwType);
  if (!call.any()) return;
  steps.status(kNoiseStatus, kLightnessProgress);
  steps.noise([call](const ImageBuffer& image, const NoisePlanes& planes) {
    tv_denoise_luma_rgb16(image, TV_NOISE_L2, call.level, planes.a, planes.b, call.strength,
                          call.guide_strength);
  });
}
