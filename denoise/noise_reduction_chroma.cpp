#include "denoise/noise_reduction_chroma.h"

#include <algorithm>

#include "denoise/bilateral_grid.h"
#include "denoise/noise_reduction_planes.h"
#include "denoise/tv_restoration.h"
#include "platform/imaging/strip_buffers.h"

int tv_denoise_chroma_rgb16(const ImageBuffer& image, int32_t noise_model, int32_t level,
                            const ImageBuffer& planes_a, const ImageBuffer& planes_b,
                            float lambda) {
  const int64_t w = image.width, h = image.height;
  if (image.data == nullptr || w <= 0 || h <= 0) return status_code(kNoRestoration);
  PlaneSet a, b;
  if (!a.make(planes_a, w, h) || !b.make(planes_b, w, h) ||
      rgb16_to_planar_f3_scaled(image, a.buffer(0), a.buffer(1), a.buffer(2), kSampleScale) !=
          kImagingNoError)
    return status_code(kNoiseReductionFailed);
  int result = status_code(kNoRestoration);
  if (lambda > 0) {
    tv_options options = tv_default_options;
    tv_set_noise_model(&options, tv_noise_model_name(noise_model));
    options.lambda = lambda;
    options.tolerance = 0.004f;
    options.max_iterations = 50;
    // The restoration starts from the planes smoothed a little.
    for (int k = 0; k < 3; ++k) binomial_3x3(a.plane(k), b.plane(k));
    result = tv_result_code(tv_restore(b.data(0), a.data(0), static_cast<int32_t>(w),
                                       static_cast<int32_t>(h), 3, &options));
  } else {
    std::copy_n(a.data(0), 3 * w * h, b.data(0));
  }
  // The colour planes go into a, which the restoration no longer needs: filtering in place
  // would cost the filter a plane-sized copy.
  const PlaneSet* colour = &b;
  if (level > 0) {
    const float sigma_s = 12.0f + 2.0f * static_cast<float>(level - 1);
    const float sigma_r = 0.008f + 0.004f * static_cast<float>(level - 1);
    bilateral_grid_filter(b.buffer(1), a.buffer(1), sigma_s, sigma_r);
    bilateral_grid_filter(b.buffer(2), a.buffer(2), sigma_s, sigma_r * 1.15f);
    colour = &a;
  }
  for (int k = 1; k < 3; ++k) planar_f_to_rgb16_channel(colour->buffer(k), image, k, true, false);
  return result;
}
