/*
 * Holds the decisions the Foveon develop paths have in common: when the hot/dead filter runs, how
 * ISO and noise strength set the luminance blend and smoothing, and how wide a Gaussian is. The
 * blur combines its size rule with the shared taps and separable convolution.
 */
#include "develop/foveon/foveon_develop_rules.h"

#include <cmath>
#include <vector>

#include "develop/detail/sharpening_kernels.h"
#include "rawdecoder/record/image_info.h"

namespace {

constexpr double kRadiusPerSigma = 3.0348542587702925;  // sqrt(2 ln 100)
constexpr int32_t kDisabledThreshold = 7;

}  // namespace

bool foveon_hot_dead_gate(const FoveonNoiseArguments& a) {
  return a.hot_dead_enabled &&
         !(a.hot_threshold >= kDisabledThreshold && a.dead_threshold >= kDisabledThreshold);
}

float foveon_luma_blend(uint32_t iso, float x) {
  if (iso <= 200) return 0.3f * x + 0.15f;
  // Matches exact values: ISO 640 gets the default's 0.05x + 0.1, whereas foveon_luma_sigma puts
  // it in the range up to 800.
  switch (iso) {
    case 400:
      return 0.3f * x + 0.3f;
    case 800:
      return 0.3f * x + 0.45f;
    case 1600:
      return 0.4f * x + 0.6f;
    default:
      return iso >= 3200 ? 0.25f * x + 0.75f : 0.05f * x + 0.1f;
  }
}

float foveon_luma_sigma(uint32_t iso, float e, bool monochrome) {
  if (iso <= 100) return e / 40 + 0.2f;
  if (iso <= 200) return e / 40 + 0.3f;
  if (iso <= 400) return monochrome ? e / 20 + 0.45f : e / 40 + 0.4f;
  if (iso <= 800) return monochrome ? e / 20 + 0.675f : e / 30 + 0.675f;
  if (iso <= 1600) return e / 20 + 1.0f;
  if (iso <= 3200) return e / 20 + 1.5f;
  if (iso <= 6400) return e / 20 + 2.0f;
  return e / 50 + 0.2f;
}

uint32_t foveon_gaussian_side(float sigma) {
  auto c = static_cast<uint32_t>(std::ceil(double(sigma) * kRadiusPerSigma));
  // Sigma 1.5 gives 4.55, rounded up to 5, then 6, so side 7.
  if (c % 2 == 1) ++c;
  return std::max<uint32_t>(c + 1, 3);
}

void foveon_gaussian_blur(const SharpenPlane& source, SharpenPlane& destination, float sigma,
                          uint32_t cap) {
  uint32_t side = foveon_gaussian_side(sigma);
  // The cap must be odd, as the taps need a centre. Sigma goes in without gaussian_sigma's offset,
  // so it must not be 0.
  if (cap != 0) side = std::min(side, cap);
  const std::vector<float> taps = gaussian_taps(side, sigma);
  convolve_separable(source, destination, taps);
}

uint32_t foveon_iso(const _QVImageInfo* info) { return info->metadata.iso_speed[0]; }
