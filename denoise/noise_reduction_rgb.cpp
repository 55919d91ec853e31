#include "denoise/noise_reduction_rgb.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "denoise/noise_reduction_gamma.h"
#include "denoise/noise_reduction_planes.h"
#include "platform/imaging/strip_buffers.h"
#include "denoise/tv_restoration.h"
#include "denoise/wavelet_denoise.h"
#include "platform/imaging/row_bands.h"

namespace {

constexpr int kDone = 0;
// Planar input is converted as the interleaved helpers convert (times the single-precision
// reciprocal, rounded to nearest), so both layouts give the same pixels.
constexpr float kToUnit = 1.0f / kSampleScale;
constexpr uint16_t kMaxSample = 65535;

// The fidelity weight for a restoration strength under each noise model (fitted so that one
// strength gives a like smoothing whatever the model).
float lambda_for(int32_t noise_model, float strength) {
  if (noise_model == TV_NOISE_POISSON)
    return 0.2839f / strength + 0.001502f / (strength * strength);
  if (noise_model == TV_NOISE_L1)
    return (0.001301f - 0.00416f * strength) /
           (((strength - 0.2042f) * strength + 0.01635f) * strength + 0.0005836f);
  const float t = 255.0f * strength;
  return 70.79f / t + 68.49f / (t * t);
}

uint16_t* plane_row(const ImageBuffer& image, int k, int64_t y) {
  return reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(image.data) +
                                     (k * image.height + y) * image.row_bytes);
}

void planar_to_planes(const ImageBuffer& image, const PlaneSet& set) {
  for_each_row_band(image.height, [&](int64_t begin, int64_t end) {
    for (int k = 0; k < 3; ++k)
      for (int64_t y = begin; y < end; ++y) {
        const uint16_t* in = plane_row(image, k, y);
        float* out = set.data(k) + y * image.width;
        for (int64_t x = 0; x < image.width; ++x) out[x] = static_cast<float>(in[x]) * kToUnit;
      }
  });
}

void planes_to_planar(const PlaneSet& set, const ImageBuffer& image) {
  for_each_row_band(image.height, [&](int64_t begin, int64_t end) {
    for (int k = 0; k < 3; ++k)
      for (int64_t y = begin; y < end; ++y) {
        const float* in = set.data(k) + y * image.width;
        uint16_t* out = plane_row(image, k, y);
        for (int64_t x = 0; x < image.width; ++x) {
          const float v = in[x] * kSampleScale;
          out[x] = !(v > 0.0f)         ? 0
                   : v >= kSampleScale ? kMaxSample
                                       : static_cast<uint16_t>(std::lrintf(v));
        }
      }
  });
}

void apply_gamma(const PlaneSet& from, const PlaneSet& to, const GammaFunction& gamma) {
  for (int k = 0; k < 3; ++k) apply_gamma_planar_f(from.buffer(k), to.buffer(k), gamma);
}

}  // namespace

int tv_denoise_rgb16(const ImageBuffer& image, int32_t noise_model, const ImageBuffer& planes_a,
                     const ImageBuffer& planes_b, int32_t gamma_mode, bool planar, float strength,
                     float wavelet) {
  const int64_t w = image.width, h = image.height;
  const int64_t pixel_bytes = planar ? 2 : 6;
  if (image.data == nullptr || w <= 0 || h <= 0 || image.row_bytes < w * pixel_bytes ||
      image.row_bytes % 2 != 0)
    return status_code(kNoiseReductionFailed);
  PlaneSet set_a, set_b;
  if (!set_a.make(planes_a, w, h) || !set_b.make(planes_b, w, h))
    return status_code(kNoiseReductionFailed);
  PlaneSet* a = &set_a;
  PlaneSet* b = &set_b;
  if (planar)
    planar_to_planes(image, *a);
  else if (rgb16_to_planar_f3_scaled(image, a->buffer(0), a->buffer(1), a->buffer(2),
                                     kSampleScale) != kImagingNoError)
    return status_code(kNoiseReductionFailed);
  tv_options options = tv_default_options;
  tv_set_noise_model(&options, tv_noise_model_name(noise_model));
  options.lambda = strength > 0 ? lambda_for(options.noise_model, strength) : 0.0f;
  options.tolerance = options.noise_model == TV_NOISE_L1 ? 0.002f : 0.001f;
  options.max_iterations = 30;
  const bool restore = strength > 0 && options.lambda > 0;
  const std::optional<GammaPair> gamma = gamma_for_mode(gamma_mode);
  if (gamma) {
    apply_gamma(*a, *b, gamma->encode);
    std::swap(a, b);
  }
  std::copy_n(a->data(0), 3 * w * h, b->data(0));
  TvResult restored = kTvConverged;
  if (restore)
    restored = tv_restore(b->data(0), a->data(0), static_cast<int32_t>(w), static_cast<int32_t>(h),
                          3, &options);
  if (wavelet > 0)
    for (int k = 0; k < 3; ++k)
      wavelet_denoise_plane(b->buffer(k), a->buffer(0), a->buffer(1), wavelet);
  if (gamma) {
    apply_gamma(*b, *a, gamma->decode);
    std::swap(a, b);
  }
  if (planar)
    planes_to_planar(*b, image);
  else
    planar_f3_to_rgb16_scaled(static_cast<uint64_t>(w), static_cast<uint64_t>(h),
                              static_cast<uint64_t>(w) * sizeof(float),
                              static_cast<uint64_t>(image.row_bytes), b->data(0), b->data(1),
                              b->data(2), static_cast<uint16_t*>(image.data), kSampleScale);
  return restored == kTvFailed ? status_code(kNoiseReductionFailed) : kDone;
}
