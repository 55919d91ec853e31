#include "denoise/noise_reduction_luma.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "denoise/bilateral_grid.h"
#include "denoise/noise_reduction_planes.h"
#include "denoise/robust_prefilters.h"
#include "denoise/tv_restoration.h"
#include "platform/imaging/strip_buffers.h"

int tv_denoise_luma_rgb16(const ImageBuffer& image, int32_t noise_model, int32_t level,
                          const ImageBuffer& planes_a, const ImageBuffer& planes_b, float strength,
                          float guide_strength) {
  const bool lightness = strength > 0 || guide_strength > 0;
  if (level < 1 && !lightness) return status_code(kNoRestoration);
  const int64_t w = image.width, h = image.height;
  if (image.data == nullptr || w <= 0 || h <= 0) return status_code(kNoRestoration);
  PlaneSet a, b;
  if (!a.make(planes_a, w, h) || !b.make(planes_b, w, h)) return status_code(kNoiseReductionFailed);
  const int split = level >= 1 ? rgb16_to_planar_f3_scaled(image, a.buffer(0), a.buffer(1),
                                                           a.buffer(2), kSampleScale)
                               : rgb16_channel_to_planar_f(image, a.buffer(0), 0, true);
  if (split != kImagingNoError) return status_code(kNoiseReductionFailed);
  ImageBuffer current = a.buffer(0), spare = b.buffer(0);
  if (lightness) {
    suppress_impulses_3x3(a.buffer(0), b.buffer(0), std::max(strength, guide_strength));
    std::swap(current, spare);
  }
  int result = status_code(kNoRestoration);
  if (strength > 0) {
    const float lambda = noise_model == TV_NOISE_POISSON
                             ? 72.39f / strength + 97.67f / (strength * strength)
                             : 70.79f / strength + 68.49f / (strength * strength);
    tv_options options = tv_default_options;
    tv_set_noise_model(&options, tv_noise_model_name(noise_model));
    options.lambda = lambda;
    options.tolerance = 0.0015f;
    options.max_iterations = 50;
    // Planes 1 and 2 of b are free until the guided filter.
    static_assert(tv_bregman_planes(1) == 2);
    options.bregman = b.data(1);
    auto* l = static_cast<float*>(current.data);
    auto* p = static_cast<float*>(spare.data);
    options.start_from_f = true;
    result = tv_result_code(
        tv_restore(p, l, static_cast<int32_t>(w), static_cast<int32_t>(h), 1, &options));
    std::swap(current, spare);
  }
  if (guide_strength > 0) {
    const std::optional<FloatPlaneView> l = float_plane(current);
    gaussian_3x3(*l, b.plane(1), 0.25f + 0.12f * guide_strength);
    bilateral_grid_filter_joint(current, b.buffer(1), spare, 11.0f + 4.0f * guide_strength,
                                0.002f + 0.0095f * guide_strength);
    std::swap(current, spare);
  }
  if (level < 1) {
    planar_f_to_rgb16_channel(current, image, 0, true, false);
    return result;
  }
  // The colour planes are smoothed last, into planes 1 and 2 of b, which the lightness steps
  // used as scratch: filtering in place would cost the filter a plane-sized copy. The three
  // planes then go back in one pass over the image.
  const float sigma_s = 11.0f + 4.0f * static_cast<float>(level - 1);
  const float sigma_r = 0.003625f + 0.003625f * static_cast<float>(level - 1);
  bilateral_grid_filter(a.buffer(1), b.buffer(1), sigma_s, sigma_r);
  bilateral_grid_filter(a.buffer(2), b.buffer(2), sigma_s, sigma_r * 1.15f);
  const auto plane_bytes = static_cast<uint64_t>(w) * sizeof(float);
  planar_f3_to_rgb16_scaled(static_cast<uint64_t>(w), static_cast<uint64_t>(h), plane_bytes,
                            static_cast<uint64_t>(image.row_bytes),
                            static_cast<const float*>(current.data), b.data(1), b.data(2),
                            static_cast<uint16_t*>(image.data), kSampleScale);
  return result;
}
