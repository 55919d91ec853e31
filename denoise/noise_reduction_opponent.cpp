#include "denoise/noise_reduction_opponent.h"

#include <algorithm>
#include <vector>

#include "denoise/bilateral_grid.h"
#include "denoise/noise_reduction_gamma.h"
#include "denoise/noise_reduction_planes.h"
#include "denoise/robust_prefilters.h"
#include "denoise/tv_restoration.h"
#include "platform/imaging/row_bands.h"
#include "platform/imaging/strip_buffers.h"

namespace {

constexpr GammaFunction kEncodeGamma{1.0f / 2.2f};
constexpr GammaFunction kDecodeGamma{2.2f};

// Three rows of scratch for one band: each row is encoded or decoded into them and back, so a
// plane is read and written once instead of passing through a second set of planes.
struct ChannelRows {
  explicit ChannelRows(int64_t row_width)
      : rows(static_cast<size_t>(3 * row_width)), width(row_width) {}
  float* row(int k) { return rows.data() + k * width; }
  std::vector<float> rows;
  int64_t width;
};

// Encodes R, G, B (planes 0, 1, 2 of `rgb`, first smoothed by smooth_3x3_robust of
// `smoothing` when that is above 0) and turns them into G' (plane 0 of `a`) and colour planes
// holding half the difference of two encoded channels around 0.5. The sets may be one when
// nothing is smoothed (each row is read before it is written); the smoothing reads
// neighbouring rows, so then they must differ.
void to_opponent(const PlaneSet& rgb, float smoothing, const PlaneSet& a, int64_t width,
                 int64_t height) {
  for_each_row_band(height, [&](int64_t begin, int64_t end) {
    ChannelRows encoded(width);
    float* const r = encoded.row(0);
    float* const g = encoded.row(1);
    float* const blue = encoded.row(2);
    for (int64_t y = begin; y < end; ++y) {
      const int64_t first = y * width;
      for (int k = 0; k < 3; ++k) {
        if (smoothing > 0) {
          smooth_3x3_robust_row(rgb.plane(k), y, smoothing, encoded.row(k));
          apply_gamma_row(encoded.row(k), encoded.row(k), width, kEncodeGamma);
        } else {
          apply_gamma_row(rgb.data(k) + first, encoded.row(k), width, kEncodeGamma);
        }
      }
      // Within the scratch rows, which the compiler sees apart, the loop vectorises.
      for (int64_t x = 0; x < width; ++x) {
        r[x] = (r[x] - g[x]) * 0.5f + 0.5f;
        blue[x] = (blue[x] - g[x]) * 0.5f + 0.5f;
      }
      std::copy_n(g, width, a.data(0) + first);
      std::copy_n(r, width, a.data(1) + first);
      std::copy_n(blue, width, a.data(2) + first);
    }
  });
}

// Back to R, G, B from the lightness and colour planes, into the interleaved 16-bit `image`
// row by row.
void from_opponent(const float* lightness, const PlaneSet& colour, const ImageBuffer& image,
                   int64_t width, int64_t height) {
  for_each_row_band(height, [&](int64_t begin, int64_t end) {
    ChannelRows encoded(width);
    float* const r = encoded.row(0);
    float* const g = encoded.row(1);
    float* const blue = encoded.row(2);
    for (int64_t y = begin; y < end; ++y) {
      const int64_t first = y * width;
      std::copy_n(lightness + first, width, g);
      std::copy_n(colour.data(1) + first, width, r);
      std::copy_n(colour.data(2) + first, width, blue);
      for (int64_t x = 0; x < width; ++x) {
        r[x] = g[x] + (2.0f * r[x] - 1.0f);
        blue[x] = g[x] + (2.0f * blue[x] - 1.0f);
      }
      for (int k = 0; k < 3; ++k)
        apply_gamma_row(encoded.row(k), encoded.row(k), width, kDecodeGamma);
      planar_f3_row_to_rgb16(r, g, blue, width, kSampleScale,
                             static_cast<uint16_t*>(image.data) + y * (image.row_bytes / 2));
    }
  });
}

// Smooths colour planes 1 and 2 of `from` into those of `to`. The filters always write into
// the other set: filtering in place would cost the filter a plane-sized copy.
void bilateral_colour(const PlaneSet& from, const PlaneSet& to, float sigma_s, float sigma_r) {
  for (int k = 1; k < 3; ++k) bilateral_grid_filter(from.buffer(k), to.buffer(k), sigma_s, sigma_r);
}

}  // namespace

int denoise_opponent_rgb16(const ImageBuffer& image, int32_t level, const ImageBuffer& planes_a,
                           const ImageBuffer& planes_b, const ImageBuffer& bregman, float early,
                           float luma, float chroma, bool mono) {
  if (early == 0 && luma == 0 && chroma == 0 && level == 0) return status_code(kNoRestoration);
  const int64_t w = image.width, h = image.height;
  if (image.data == nullptr || w <= 0 || h <= 0) return status_code(kNoRestoration);
  PlaneSet a, b;
  if (!a.make(planes_a, w, h) || !b.make(planes_b, w, h)) return status_code(kNoiseReductionFailed);
  const float m = std::max(luma, early);
  const float h_strength = 0.15f + 0.4f * m / 2.75f;
  // The robust pre-smoothing reads the split planes from `b` as it encodes into `a`.
  const PlaneSet& rgb = h_strength > 0 ? b : a;
  if (rgb16_to_planar_f3_scaled(image, rgb.buffer(0), rgb.buffer(1), rgb.buffer(2), kSampleScale) !=
      kImagingNoError)
    return status_code(kNoiseReductionFailed);
  to_opponent(rgb, h_strength, a, w, h);
  // The lightness plane and the set holding the colour planes move to `b` as filters run.
  const float* lightness = a.data(0);
  const PlaneSet* colour = &a;
  if (m > 0) {
    gaussian_3x3(a.plane(0), b.plane(1), h_strength);
    bilateral_grid_filter_joint(a.buffer(0), b.buffer(1), b.buffer(0), 11.0f + 4.0f * m,
                                0.00015f + 0.005f * m);
    lightness = b.data(0);
  }
  int result = status_code(kNoRestoration);
  const float mono_sigma_s = 11.0f + 4.0f * static_cast<float>(level - 1);
  const float mono_sigma_r = 0.0005f + 0.00075f * static_cast<float>(level - 1);
  if (chroma > 0) {
    const float sigma_r = 0.0005f + chroma * (mono ? 0.0018f : 0.0035f);
    bilateral_colour(a, b, 11.0f + 3.0f * chroma, sigma_r);
    const float c2 = chroma * 0.5f;
    tv_options options = tv_default_options;
    tv_set_noise_model(&options, "L2");
    options.lambda = 70.79f / (c2 + 2.0f) + 68.49f / ((c2 + 2.0f) * (c2 + 2.0f));
    options.tolerance = 0.00125f;
    options.max_iterations = 50;
    options.bregman = packed_planes(bregman, w, h, kOpponentBregmanPlanes);
    options.start_from_f = true;
    result = tv_result_code(tv_restore(a.data(1), b.data(1), static_cast<int32_t>(w),
                                       static_cast<int32_t>(h), 2, &options));
    if (mono && level >= 1) {
      bilateral_colour(a, b, mono_sigma_s, mono_sigma_r + 0.0075f * c2);
      colour = &b;
    }
  } else if (mono && level >= 1) {
    bilateral_colour(a, b, mono_sigma_s, mono_sigma_r);
    colour = &b;
  }
  from_opponent(lightness, *colour, image, w, h);
  return result;
}
