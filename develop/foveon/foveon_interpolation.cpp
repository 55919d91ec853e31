/*
 * Develops the three sensor layers into one interleaved 16-bit image. The layers become floats
 * with a combined luminance, which is smoothed, mixed and sharpened in s, while the colour travels
 * separately as opponent planes that are filtered more strongly and then decoded against s. Five
 * planes are reused throughout, so the order of steps decides which one holds live data.
 * Cancellation is polled between steps, and out is written only by the last one, so an earlier
 * return leaves it untouched.
 */
#include "develop/foveon/foveon_interpolation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "demosaic/rl_deconvolve_tiled.h"
#include "develop/foveon/foveon_band_kernels.h"
#include "develop/foveon/foveon_plane_filters.h"
#include "develop/foveon/foveon_plane_size.h"
#include "platform/imaging/strip_buffers.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/raw_status.h"

namespace {

constexpr float kOlderSumScale = 0.6666667f;
constexpr float kSumScale = 0.33333334f;
constexpr float kShadowSigmaMin = 0.25f;
constexpr float kChromaSigmaMin = 0.3f;
constexpr uint32_t kChromaSideCap = 11;
constexpr float kGainFloor = 1e-4f;

// A view of the plane's own storage, so the plane must outlive it. Height comes before width, and
// the stride is in bytes: 400 for 100 columns.
ImageBuffer buffer_of(SharpenPlane& p) {
  return {p.values.data(), p.height, p.width, p.width * int64_t(sizeof(float))};
}

// Grows with ISO and strength: ISO 800 with e = 10 has x = 0.5 and sigma 2.
float chroma_sigma(uint32_t iso, float x) {
  if (iso <= 200) return 0.25f * x + 0.5f;
  if (iso <= 400) return 0.75f * x + 0.75f;
  if (iso <= 800) return x + 1.5f;
  if (iso <= 1600) return 1.5f * x + 2.5f;
  if (iso <= 3200) return 2 * x + 4;
  return 3 * x + 6;
}

}  // namespace

int foveon_interpolate_color(_QVImageInfo* info, uint16_t* out, const float* m,
                             const FoveonNoiseArguments& args, const float wb[3]) {
  const std::optional<FoveonPlaneSize> size = foveon_plane_size(info);
  if (!size) return status_code(kFoveonPathFailed);
  const uint64_t n = size->samples();
  const int64_t w = int64_t(size->width), h = int64_t(size->height);
  float gain[3];
  const float camera[3] = {info->colour.camera_red, info->colour.camera_green,
                           info->colour.camera_blue};
  // The fallback works per channel: a wb of 0, 1, 1.5 with a camera red of 2 gives gains 2, 1,
  // 1.5. The negated test below also refuses NaN.
  for (int k = 0; k < 3; ++k) gain[k] = wb[k] < kGainFloor ? camera[k] : wb[k];
  // A zero gain has no inverse: refuse it rather than divide by it.
  if (!(gain[0] > 0 && gain[1] > 0 && gain[2] > 0)) return status_code(kFoveonPathFailed);
  // Strengths under 2 count as 1, so x is at least 0.05 and some smoothing strength remains.
  const int32_t e = args.early_strength >= 2 ? args.early_strength : 1;
  const float x = float(e) / 20;
  const uint32_t iso = foveon_iso(info);
  const bool older = foveon_older_generation(info->metadata.model);
  try {
    SharpenPlane f0(w, h), f1(w, h), f2(w, h), s(w, h), t(w, h);
    // Declared outside the branch below because sources may point into it until the float
    // conversion is done.
    std::vector<uint16_t> u(3 * n);
    const uint16_t* sources[3] = {foveon_layer(info, *size, 0), foveon_layer(info, *size, 1),
                                  foveon_layer(info, *size, 2)};
    if (foveon_hot_dead_gate(args)) {
      uint16_t* cleaned[3] = {u.data(), u.data() + n, u.data() + 2 * n};
      foveon_hot_dead_filter(info, sources, cleaned, size->width, size->height,
                             args.hot_threshold, args.dead_threshold);
      std::copy(cleaned, cleaned + 3, sources);
    }
    if (loading_cancelled(info)) return status_code(kFoveonPathCancelled);
    float* floats[3] = {f0.values.data(), f1.values.data(), f2.values.data()};
    // The offset takes the base gain off once per layer. The layer planes themselves stay without
    // it; only s is corrected.
    foveon_float_and_sum(sources, floats, s.values.data(), n, -3 * info->sigma.sigma_dp_base_gain,
                         older ? kOlderSumScale : kSumScale);
    if (loading_cancelled(info)) return status_code(kFoveonPathCancelled);
    // ISO 3200 with e = 40 gives 1.25, capped to 1, at which foveon_luma_mix returns s alone.
    const float blend = std::min(1.0f, foveon_luma_blend(iso, x));
    const float shadow_sigma = foveon_luma_sigma(iso, float(e), false) / 2;
    const float threshold =
        (info->sigma.is_sigma_sd1 == 0 && older ? 512 : 256) * info->sigma.sigma_dp_base_gain;
    // The blur needs distinct planes, so it goes through t and is copied back. ISO 100 with e = 1
    // gives 0.1125 and skips it; ISO 400 with e = 10 gives 0.325 and runs it.
    if (shadow_sigma >= kShadowSigmaMin) {
      foveon_gaussian_blur(s, t, shadow_sigma);
      std::copy(t.values.begin(), t.values.end(), s.values.begin());
    }
    // Elements 3 to 5 are the matrix's Y row, so the mix is the layers' luminance, steadied by the
    // smoothed s.
    foveon_luma_mix(floats[0], floats[1], floats[2], s.values.data(), t.values.data(), n, m[3],
                    m[4], m[5], threshold, blend);
    // Either way the finished luminance must end up in s, because t is reused for colour below.
    if (args.soft_look) {
      std::copy(t.values.begin(), t.values.end(), s.values.begin());
    } else {
      rl_deconvolve_tiled(buffer_of(t), buffer_of(s), kFoveonDeconvolutionKernel, 3, 3,
                          kFoveonDeconvolutionIterations);
    }
    if (loading_cancelled(info)) return status_code(kFoveonPathCancelled);
    const float a_m = iso <= 200 ? 0.05f * x + 0.05f : iso <= 800 ? 0.05f * x + 0.1f
                                                                  : 0.05f * x + 0.2f;
    const float desaturation = std::min(1.0f, 0.75f * a_m);
    const float a_n = iso <= 200 ? 2.0f : iso <= 400 ? 2.5f : iso <= 800 ? 3.0f : 3.5f;
    const float inverse[3] = {1 / gain[0], 1 / gain[1], 1 / gain[2]};
    float white[3];
    for (int j = 0; j < 3; ++j) {
      // The matrix applied to the inverse gains: layers in these proportions become equal once
      // multiplied by the gains, so this is the neutral that shadows fade to.
      white[j] = m[3 * j] * inverse[0] + m[3 * j + 1] * inverse[1] + m[3 * j + 2] * inverse[2];
    }
    // The encoder scales the knee by 10 and 100: 1.25 makes pixels neutral up to a mean of 12.5
    // and ends the fade at 125. The older generation uses a quarter of the table value, except at
    // ISO 50.
    float knee = iso == 100 ? 1.25f : a_n;
    if (older) {
      knee = iso == 50 ? 0.3125f : a_n / 4;
      const auto all_set = [](float r, float g, float b) {
        return r > kGainFloor && g > kGainFloor && b > kGainFloor;
      };
      // When neither set of gains is complete, the inverse gains serve as the white point
      // directly, without the matrix.
      if (!all_set(info->colour.auto_red, info->colour.auto_green, info->colour.auto_blue) &&
          !all_set(info->colour.custom_red, info->colour.custom_green, info->colour.custom_blue)) {
        std::copy(inverse, inverse + 3, white);
      }
    }
    foveon_opponent_encode(floats[0], floats[1], floats[2], n, m, desaturation, white, knee);
    if (loading_cancelled(info)) return status_code(kFoveonPathCancelled);
    // Only the two opponent planes are filtered; the encoded Y' in floats[1] is not used again, as
    // s supplies the luminance. The medians precede the blur so that it does not spread single
    // outliers.
    median3x3_f32_inplace(floats[0], size->width, size->height);
    median3x3_f32_inplace(floats[2], size->width, size->height);
    if (loading_cancelled(info)) return status_code(kFoveonPathCancelled);
    float* a = floats[0];
    float* b = floats[2];
    const float sigma_c = chroma_sigma(iso, x);
    if (sigma_c > kChromaSigmaMin) {
      // The order matters: f0 must be blurred into t before it can receive the blurred f2.
      foveon_gaussian_blur(f0, t, sigma_c, kChromaSideCap);
      foveon_gaussian_blur(f2, f0, sigma_c, kChromaSideCap);
      a = t.values.data();
      b = f0.values.data();
    }
    if (loading_cancelled(info)) return status_code(kFoveonPathCancelled);
    // Turns a and b into X and Z in place; s already is Y on the same scale.
    foveon_opponent_decode(a, s.values.data(), b, n);
    if (loading_cancelled(info)) return status_code(kFoveonPathCancelled);
    planar_f3_to_rgb16(size->width, size->height, size->width * sizeof(float),
                       size->width * 3 * sizeof(uint16_t), a, s.values.data(), b, out);
    return status_code(kFoveonPathDone);
  } catch (const std::bad_alloc&) {
    // Leaving the try block has already destroyed the planes, which hand their buffers back to the
    // store.
    info->error_code = status_code(kStatusOutOfMemory);
    return status_code(kFoveonPathFailed);
  }
}
