/*
 * Applies a radial gain to a copy of the image less its black level, for either a lens profile's
 * polynomial or a manual falloff curve. Both entry points validate their record, wrap the curve in
 * a function object over the squared normalised radius and hand it to one shared runner. That
 * runner fills the destination first, then multiplies it in place through a table built from the
 * curve. The black level has to go before the gain, or it would be amplified too.
 */
#include "lens/vignette_correction.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "lens/lens_results.h"
#include "lens/lens_task_limits.h"
#include "lens/warp_filter.h"
#include "lens/warp_run.h"
#include "platform/dispatch/cpu_count.h"
#include "platform/dispatch/parallel_bands.h"
#include "platform/dng/dng_1d_function.h"
#include "platform/dng/dng_area_task.h"
#include "platform/dng/dng_errors.h"

namespace {

// The sum the profile polynomial's coefficients are scaled to: the farthest corner's gain
// less 1.
constexpr double kProfileCornerGain = 0.7;
// Gains beyond this (or not above 0) come only from coefficients that nearly cancel.
constexpr double kMaxProfileGain = 16.0;

class polynomial_gain : public dng_1d_function {
 public:
  explicit polynomial_gain(const double (&k)[5]) { std::copy(k, k + 5, fK); }
  double Evaluate(double x) const override {
    return 1.0 + x * (fK[0] + x * (fK[1] + x * (fK[2] + x * (fK[3] + x * fK[4]))));
  }

 private:
  double fK[5];
};

class qv_vignette_radial_function : public dng_1d_function {
 public:
  qv_vignette_radial_function(double amount, double midpoint, double radius)
      : fAmount(amount), fMidpoint(midpoint), fRadius(radius) {}
  double Evaluate(double x) const override {
    return manual_vignette_gain(fAmount, fMidpoint, fRadius, x);
  }

 private:
  double fAmount, fMidpoint, fRadius;
};

// Multiplies every sample of a 16-bit RGB image in place by the gain tabulated over the
// squared normalised radius, tile by tile.
class qv_lcp_inplace_vignette : public dng_area_task {
 public:
  qv_lcp_inplace_vignette(dng_image& image, const dng_1d_function& gain, const double (&center)[2])
      : dng_area_task("qv_lcp_inplace_vignette"), fImage(image) {
    fMaxThreads = lens_task_threads();
    fMaxTileSize = {kLensTaskMaxTile, kLensTaskMaxTile};
    fTable.Initialize(gain);
    const dng_rect& b = image.Bounds();
    // The record's centre is given as horizontal, then vertical fractions, while the point is
    // vertical first.
    fCenter = {b.t + b.H() * center[1], b.l + b.W() * center[0]};
    const double farthest = farthest_corner(fCenter, b.t, b.l, b.b, b.r);
    if (!(farthest > 0.0)) ThrowProgramError("Vignette over an empty image");
    // Scales the squared distance to 1 at the farthest corner. A 400 x 300 image with its centre
    // at 0.5, 0.5 has a farthest distance of 250, so a pixel 125 away looks up 0.25.
    fInvSquare = 1.0 / (farthest * farthest);
  }

  void Process(uint32_t, const dng_rect& tile, dng_abort_sniffer*) override {
    dng_dirty_tile_buffer buffer(fImage, tile);
    for (int32_t row = tile.t; row < tile.b; ++row) {
      const double dv = row - fCenter.v;
      uint16_t* pixel = buffer.DirtyPixel_T<uint16_t>(row, tile.l, 0);
      for (int32_t col = tile.l; col < tile.r; ++col, pixel += buffer.fColStep) {
        const double dh = col - fCenter.h;
        const float gain = fTable.Interpolate(static_cast<float>((dv * dv + dh * dh) * fInvSquare));
        for (uint32_t p = 0; p < kRgbPlanes; ++p) {
          const float v = static_cast<float>(pixel[p * buffer.fPlaneStep]) * gain;
          // Limiting before adding the half keeps the cast in range: 50000 x 1.7 = 85000 is stored
          // as 65535.
          pixel[p * buffer.fPlaneStep] = static_cast<uint16_t>(std::min(v, 65535.0f) + 0.5f);
        }
      }
    }
  }

 private:
  dng_image& fImage;
  dng_1d_table fTable;
  dng_point_real64 fCenter;
  double fInvSquare;
};

bool center_inside(const double (&center)[2]) {
  auto inside = [](double f) { return std::isfinite(f) && f >= 0.0 && f <= 1.0; };
  return inside(center[0]) && inside(center[1]);
}

// Copies the source into the destination less the black level, in row bands.
void copy_less_black(const ImageBuffer& source, const ImageBuffer& destination, uint16_t black) {
  const size_t bytes = static_cast<size_t>(source.row_bytes);
  if (black == 0) {
    // One copy serves all rows only when both buffers share the same row size.
    std::memcpy(destination.data, source.data, bytes * static_cast<size_t>(source.height));
    return;
  }
  const int64_t bands = std::clamp<int64_t>(dispatch::active_cpu_count(), 1, source.height);
  dispatch::parallel_bands(bands, [&](int64_t band) {
    const int64_t first = source.height * band / bands;
    const int64_t last = source.height * (band + 1) / bands;
    const size_t count = static_cast<size_t>(source.width) * kRgbPlanes;
    for (int64_t row = first; row < last; ++row) {
      const auto* in = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(source.data) +
                                                         row * source.row_bytes);
      auto* out = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(destination.data) +
                                              row * destination.row_bytes);
      // Testing first avoids a negative difference that would wrap in 16 bits: with black 512, 600
      // becomes 88 and 300 becomes 0.
      for (size_t i = 0; i < count; ++i) out[i] = in[i] > black ? in[i] - black : 0;
    }
  });
}

LensResult run_vignette(const ImageBuffer& source, const ImageBuffer& destination,
                        const dng_1d_function& gain, const double (&center)[2], uint16_t black,
                        const std::atomic<int32_t>* cancel) {
  return lens_guarded([&] {
    copy_less_black(source, destination, black);
    qv_dng_buffer_image image = rgb16_toolkit_image(destination);
    LensTaskHost run(cancel);
    qv_lcp_inplace_vignette task(image, gain, center);
    run.host.PerformAreaTask(task, image.Bounds());
    return kLensCorrected;
  });
}

}  // namespace

double manual_vignette_gain(double amount, double midpoint, double radius, double x) {
  // Up to the inner radius the gain is 1. Midpoint 50 puts it at 0.325 and 100 at 0.6; 0 or less
  // starts the effect at the centre.
  const double inner = midpoint > 0.0 ? midpoint / 100.0 * 0.55 + 0.05 : 0.0;
  const double r = std::min(1.0, std::sqrt(std::max(x, 0.0)));
  if (r <= inner) return 1.0;
  // Below 50 the curve ends before the farthest corner: midpoint 0 gives 0.75.
  const double outer = midpoint < 50.0 ? 1.0 + (50.0 - midpoint) / -200.0 : 1.0;
  // At the settings' extremes the span or the cosine's period shrinks to nothing: the full
  // effect then starts right at the inner radius.
  const double span = outer - inner;
  // Radius 0 gives a period of 2, so the cosine reaches 0 at the outer radius; radius 100 gives 3,
  // where e ends at 0.5^4 = 0.0625 and the effect stays just short of full.
  const double period = radius / 100.0 + 2.0;
  double e = 0.0;
  if (span > 0.0 && period > 0.0) {
    const double t = (std::min(outer, r) - inner) / span;
    const double c = std::cos(t * std::numbers::pi / period);
    e = c * c * c * c;
  }
  const double s = std::fabs(amount) / 30.0;
  // e is 1 at the inner radius, where g is 1 and joins the untouched middle, and 0 at full effect,
  // where g is 1 / (s + 1). An amount of -30 darkens to 0.5 and 30 brightens to 2.
  const double g = (s * e + 1.0) / (s + 1.0);
  return amount < 0.0 ? g : 1.0 / g;
}

LensResult apply_lens_profile_vignette(const ImageBuffer& source, const ImageBuffer& destination,
                                       const _LCP_VignetteParams* params, uint16_t black,
                                       const std::atomic<int32_t>* cancel) {
  if (params == nullptr || !lens_buffers_usable(source, destination)) return kLensFailed;
  const double(&k)[5] = params->coefficients;
  // Tested before the division, which all-zero coefficients would turn into 0 / 0. The destination
  // is left unwritten.
  if (std::all_of(k, k + 5, [](double c) { return c == 0.0; })) return kLensNothingToDo;
  const auto sum = static_cast<float>(k[0] + k[1] + k[2] + k[3] + k[4]);
  const auto scale = static_cast<float>(sum / kProfileCornerGain);
  double normalised[5];
  // Coefficients 0.2, 0.1 and 0.05 sum to 0.35, so the scale is 0.5 and they double. A negative
  // sum flips the signs, and the result still adds up to 0.7. A zero sum divides by 0, which the
  // finite test then catches.
  for (int i = 0; i < 5; ++i) normalised[i] = k[i] / scale;
  if (!std::all_of(normalised, normalised + 5, [](double c) { return std::isfinite(c); }) ||
      !center_inside(params->center))
    return kLensFailed;
  const polynomial_gain gain(normalised);
  // Coefficients that nearly cancel make the scaled polynomial huge (or negative) inside
  // the image: refuse them rather than blow the picture out.
  for (uint32_t i = 0; i <= dng_1d_table::kTableSize; ++i) {
    const double g = gain.Evaluate(static_cast<double>(i) / dng_1d_table::kTableSize);
    // The negated form also rejects NaN.
    if (!(g > 0.0 && g <= kMaxProfileGain)) return kLensFailed;
  }
  return run_vignette(source, destination, gain, params->center, black, cancel);
}

LensResult apply_manual_vignette(const ImageBuffer& source, const ImageBuffer& destination,
                                 const _LCP_VignetteParams* params, uint16_t black,
                                 const std::atomic<int32_t>* cancel) {
  if (params == nullptr || !lens_buffers_usable(source, destination)) return kLensFailed;
  const double amount = params->coefficients[0];
  const double midpoint = params->coefficients[1];
  const double radius = params->coefficients[2];
  if (!std::isfinite(amount) || !std::isfinite(midpoint) || !std::isfinite(radius) ||
      !center_inside(params->center))
    return kLensFailed;
  // Comes after the checks, so a record with a bad centre fails even when its amount is 0.
  if (amount == 0.0) return kLensNothingToDo;
  const qv_vignette_radial_function gain(amount, midpoint, radius);
  return run_vignette(source, destination, gain, params->center, black, cancel);
}
