#pragma once

#include <cstdint>

#include "develop/noise/noise_reduction.h"
#include "develop/render_stage.h"

struct _QVImageInfo;

// The early noise reduction of a render with current settings (version 30 and later): what
// the settings and the image ask of the opponent-space filter.
struct OpponentNoiseReduction {
  int32_t level = 0;
  float early = 0;
  float luma = 0;
  float chroma = 0;
  bool mono = false;
  bool any() const { return level > 0 || early > 0 || luma > 0 || chroma > 0; }
};

// Noise strength grows with the ISO speed: 1.0 up to ISO 200, 4.0 from ISO 2201; 2.0 for
// images whose decoder already reduced noise.
float noise_iso_factor(const _QVImageInfo& info);

// The divisor of the version-20 colour stage: 1.0 up to ISO 200, 2.5 from ISO 2201.
float noise_iso_divisor(const _QVImageInfo& info);

// The call for the settings `nr` on `info` at a detail scale (1 for a full render); nothing (any()
// false) for older settings or a render without detail stages. A view's render scales the
// strengths down when the detail scale times its view factor (noise_view_factor) is below 1.
OpponentNoiseReduction opponent_noise_reduction(const NoiseReductionStage& nr,
                                                const _QVImageInfo& info, double detail_scale,
                                                double view_factor, int32_t bw_type);

// The view factor of a render: 1 without a window; for a window's view, half the detail scale
// plus the reciprocal of the display's backing scale, so that a view at 100 % (detail scale 1)
// is never scaled down and one on a high-density display is scaled down sooner.
double noise_view_factor(bool window, double detail_scale, double backing_scale);

// The late noise reduction of a render with current settings, on lightness and colour after
// sharpening: what the settings and the image ask of the lightness filter.
struct LightnessNoiseReduction {
  int32_t level = 0;
  float strength = 0;
  float guide_strength = 0;
  bool any() const { return level > 0 || strength > 0 || guide_strength > 0; }
};

LightnessNoiseReduction lightness_noise_reduction(const NoiseReductionStage& nr,
                                                  const _QVImageInfo& info, double detail_scale,
                                                  double view_factor, int32_t bw_type);

// The gamma mode of the older settings' early restoration (1/2.2 and 2.2).
inline constexpr int32_t kOlderEarlyGammaMode = 5;

// The early noise reduction of settings versions 1 to 29 (total variation under the Laplace
// model, then wavelet thresholding): runs whenever `runs` is set, even with no restoration.
struct OlderEarlyNoiseReduction {
  bool runs = false;
  float strength = 0;
  float wavelet = 0;
  bool any() const { return runs; }
};

// `foveon` is set for images whose core processing took the Foveon route, which this stage
// leaves alone.
OlderEarlyNoiseReduction older_early_noise_reduction(const NoiseReductionStage& nr,
                                                     const _QVImageInfo& info, double detail_scale,
                                                     bool foveon);

// The colour stage on Lab pixels of settings before version 30: a blur of a and b for
// version 0 (the render blurs by nrARadius), total-variation colour restoration from
// version 1 on.
struct OlderLabNoiseReduction {
  bool chroma = false;
  int32_t level = 0;
  float lambda = 0;
};

OlderLabNoiseReduction older_lab_noise_reduction(const NoiseReductionStage& nr,
                                                 const _QVImageInfo& info, double detail_scale);
