/*
 * Sharpens the lightness of a Lab image on float planes. sharpen_lightness checks the variants,
 * copies the channel into a plane, applies clarity if asked, hands the plane to the chosen method
 * through run_method, blends the result back through an edge mask and only then writes to the
 * image. The methods share one pattern: they leave `source` untouched, because the mask blend
 * needs it afterwards, and use `out` for intermediate blurs as well as the result. The mode and
 * divisor tables are indexed without a check, so variant_known has to run before any method.
 */
#include "engine/sharpening.h"

#include <algorithm>
#include <new>
#include <utility>

#include "demosaic/rl_deconvolve_tiled.h"
#include "engine/clarity.h"
#include "engine/edge_mask.h"
#include "engine/layer_blend.h"
#include "engine/processing_codes.h"
#include "engine/sharpening_kernels.h"
#include "engine/sharpening_planes.h"
#include "engine/strip_buffers.h"

namespace {

// A radius below this counts as nothing to do in sharpening_runs; the methods themselves do not
// test it.
constexpr float kRadiusMin = 0.1f;
// These limits are the last valid indices of the tables in high_pass_mode and reveal_narrow_sigma
// and must grow with them.
constexpr int32_t kHighPassVariantLast = 2;
constexpr int32_t kRevealVariantLast = 4;
// Reveal variants from this one add the detail band instead of blending a layer.
constexpr int32_t kRevealFirstAdditive = 3;
// The reveal micro-detail parameter is the setting divided by this.
constexpr float kMicroDetailScale = 25.0f;

// The last field is the row stride in bytes, four per float: a plane 100 wide has rows of 400. The
// buffer is only a view, so the plane must outlive it.
ImageBuffer plane_buffer(SharpenPlane& plane) {
  return {plane.values.data(), plane.height, plane.width, plane.width * 4};
}

// The buffer of a plane that the callee only reads.
ImageBuffer source_buffer(const SharpenPlane& plane) {
  return {const_cast<float*>(plane.values.data()), plane.height, plane.width, plane.width * 4};
}

float clamp_unit(float value) { return std::min(std::max(value, 0.0f), 1.0f); }

// out = combine(i) for every element.
template <typename Combine>
void combine_into(SharpenPlane& out, Combine combine) {
  // Bands run in parallel, so `combine` may read element i of `out`, which is still the old value,
  // but no other element of `out`.
  for_each_element_run(out, [&](size_t first, size_t end) {
    for (size_t i = first; i < end; ++i) out.values[i] = combine(i);
  });
}

void gaussian_blur(const SharpenPlane& source, SharpenPlane& destination, double radius,
                   uint32_t cap) {
  // The cap limits only the side of the kernel; sigma follows from the radius alone.
  SharpenPlane scratch(source.width, source.height);
  convolve_separable(source, destination, scratch,
                     gaussian_taps(gaussian_side(radius, cap), gaussian_sigma(radius)));
}

// Hybrid: a light 3 x 3 blur, then a 3 x 3 sharpen, either skipped at level 0.
void hybrid(const SharpenPlane& source, SharpenPlane& out, int32_t blur, int32_t sharpen) {
  if (blur <= 0) {
    convolve_3x3(source, out, hybrid_sharpen_kernel(sharpen));
    return;
  }
  if (sharpen <= 0) {
    convolve_3x3(source, out, hybrid_blur_kernel(blur));
    return;
  }
  // The second pass needs a plane of its own, since convolve_3x3 reads neighbouring pixels of its
  // source while it writes and cannot work in place.
  SharpenPlane blurred(source.width, source.height);
  convolve_3x3(source, blurred, hybrid_blur_kernel(blur));
  convolve_3x3(blurred, out, hybrid_sharpen_kernel(sharpen));
}

// Unsharp mask: S = source + amount x (source - blur), only where the detail passes the
// threshold (16-bit units) when there is one.
void unsharp_mask(const SharpenPlane& source, SharpenPlane& out, const ProcessingParameters& p) {
  // `out` holds the blur first and is then overwritten element by element with the result.
  gaussian_blur(source, out, p.usmRadiusS, kGaussianSideCap);
  // Converted to the plane's 0 to 1 scale: 655 becomes about 0.01, so a detail of 0.005 leaves the
  // pixel as it is. With a source of 0.6, a blur of 0.5 and an amount of 1.5 the result is 0.75;
  // it is not clamped here.
  const float threshold = p.usmThreshold / 65535.0f;
  const float amount = p.usmAmount;
  combine_into(out, [&](size_t i) {
    const float detail = source.values[i] - out.values[i];
    const bool passes = threshold <= 0 || detail > threshold || detail < -threshold;
    return passes ? source.values[i] + amount * detail : source.values[i];
  });
}

// Difference of Gaussians: S = source + amount x (G1 - G2) * source, both kernels of the side
// the larger radius needs.
void difference_of_gaussians(const SharpenPlane& source, SharpenPlane& out,
                             const ProcessingParameters& p) {
  const uint32_t side = gaussian_side(std::max(p.dogRadius1S, p.dogRadius2S), kGaussianSideCap);
  SharpenPlane scratch(source.width, source.height);
  SharpenPlane second(source.width, source.height);
  // Both convolutions can share `scratch`, because each one refills it before reading it. With G1
  // at 0.62, G2 at 0.55, a source of 0.6 and an amount of 2, the result is 0.74.
  convolve_separable(source, out, scratch, gaussian_taps(side, gaussian_sigma(p.dogRadius1S)));
  convolve_separable(source, second, scratch, gaussian_taps(side, gaussian_sigma(p.dogRadius2S)));
  const float amount = p.dogAmount;
  combine_into(out, [&](size_t i) {
    return (out.values[i] - second.values[i]) * amount + source.values[i];
  });
}

int64_t deconvolve(const SharpenPlane& source, SharpenPlane& out, uint32_t side, double sigma,
                   int32_t iterations) {
  const std::vector<float> kernel = gaussian_square(gaussian_taps(side, sigma));
  // A negative count is raised to 0 first; cast directly to unsigned it would become an enormous
  // number of iterations.
  return rl_deconvolve_tiled(source_buffer(source), plane_buffer(out), kernel.data(), side, side,
                             static_cast<uint32_t>(std::max(iterations, 0)));
}

BlendMode high_pass_mode(int32_t variant) {
  static constexpr BlendMode kModes[] = {BlendMode::Overlay, BlendMode::HardLight,
                                         BlendMode::SoftLight};
  return kModes[variant];
}

// High pass: a layer 0.5 + amount x (source - blur), clamped, blended over the source.
void high_pass(const SharpenPlane& source, SharpenPlane& out, const ProcessingParameters& p) {
  // `out` is in turn the blur, the layer and the blended result. Where the image is flat the layer
  // is 0.5, the neutral value of these three blend modes, so only detail changes; a source of 0.6
  // over a blur of 0.5 with amount 2 gives 0.7.
  gaussian_blur(source, out, p.highPassRadiusS, kGaussianSideUncapped);
  const float amount = p.highPassAmount;
  combine_into(out, [&](size_t i) {
    return clamp_unit(0.5f + amount * (source.values[i] - out.values[i]));
  });
  blend_planes(source, out, out, high_pass_mode(p.highPassType));
}

double reveal_narrow_sigma(double wide, int32_t variant) {
  // Variants 2 and 3 share a divisor and differ in how the band is applied: 2 blends it as a
  // layer, 3 adds it.
  static constexpr double kDivisors[] = {3.0, 4.0, 5.0, 5.0, 1.7};
  return wide / kDivisors[variant];
}

BlendMode reveal_mode(int32_t variant) {
  // There are entries only for the variants below kRevealFirstAdditive; reveal returns before this
  // lookup for the others.
  static constexpr BlendMode kModes[] = {BlendMode::SoftLight, BlendMode::Overlay,
                                         BlendMode::HardLight};
  return kModes[variant];
}

// The sigma of the micro-detail deconvolution: it grows with the radius and the setting.
double micro_detail_sigma(double radius, double micro) {
  constexpr double kSmallRadius = 1.6;
  constexpr double kFloor = 0.4;
  double f = 0.25;
  double g = 0.25;
  // At a radius of 1.6 both formulas give 0.25, so sigma does not jump there. Radius 1 with micro
  // 0.5 gives f 0.4, g 0.55 and a sigma of 0.6 x 0.675 + 0.4 = 0.805; radius 2 gives 1.6 x 0.375 +
  // 0.4 = 1.0. The radius must be above 0 because of the division.
  if (radius < kSmallRadius) {
    f = 0.4 / radius;
    g = f < 0.4 ? f : 0.95 - f;
  }
  const double reach = radius > kFloor ? radius - kFloor : 0.0;
  return std::max(kFloor, reach * (micro * g + f) + kFloor);
}

// Reveal: micro detail by deconvolution, then edge detail from the band between a narrow
// Gaussian (Gn) and a wide one (Gw): blended as a layer 0.5 + e x (Gn - Gw) * input for the
// first variants, added as e x (Gn - Gw) * input for the others.
int64_t reveal(const SharpenPlane& source, SharpenPlane& out, const ProcessingParameters& p) {
  const double radius = p.revealRadiusS;
  const float edge = p.revealEdgeDetail;
  const float micro = p.revealMicroDetail;
  // The edge step works on this copy, which the deconvolution may replace while `source` stays
  // intact for the mask blend.
  SharpenPlane input = source;
  if (micro > 0) {
    const double sigma = micro_detail_sigma(radius, micro);
    // The fraction is dropped: a parameter of 0.5 gives 12.5 and so 12 iterations.
    const auto iterations = static_cast<int32_t>(micro * kMicroDetailScale);
    if (const int64_t status = deconvolve(
            source, input, gaussian_side(sigma, kGaussianSideUncapped), sigma, iterations);
        status != 0)
      return status;
    combine_into(input, [&](size_t i) { return clamp_unit(input.values[i]); });
  }
  // Without edge detail the micro-detail result is final, and moving its values spares a copy.
  if (edge <= 0) {
    out.values = std::move(input.values);
    return kProcessingOK;
  }
  const uint32_t side = gaussian_side(radius, kGaussianSideUncapped);
  const double wide = gaussian_sigma(radius);
  SharpenPlane scratch(source.width, source.height);
  SharpenPlane narrow(source.width, source.height);
  convolve_separable(input, out, scratch, gaussian_taps(side, wide));
  convolve_separable(input, narrow, scratch,
                     gaussian_taps(side, reveal_narrow_sigma(wide, p.revealType)));
  // From here `out` holds the band, no longer the wide blur. With a band of 0.05 and an edge
  // detail of 2, the additive variants turn 0.6 into 0.7, while the others blend a layer of 0.6.
  combine_into(out, [&](size_t i) { return narrow.values[i] - out.values[i]; });
  if (p.revealType >= kRevealFirstAdditive) {
    combine_into(out, [&](size_t i) { return out.values[i] * edge + input.values[i]; });
    return kProcessingOK;
  }
  combine_into(out, [&](size_t i) { return clamp_unit(0.5f + edge * out.values[i]); });
  blend_planes(input, out, out, reveal_mode(p.revealType));
  return kProcessingOK;
}

int64_t run_method(const SharpenPlane& source, SharpenPlane& out, const ProcessingParameters& p) {
  switch (p.sharpenType) {
    case kSharpenHybrid:
      hybrid(source, out, p.hybridBlurS, p.hybridSharpenS);
      return kProcessingOK;
    case kSharpenUnsharpMask:
      unsharp_mask(source, out, p);
      return kProcessingOK;
    case kSharpenDifferenceOfGaussians:
      difference_of_gaussians(source, out, p);
      return kProcessingOK;
    case kSharpenRichardsonLucy:
      return deconvolve(source, out, gaussian_side(p.rldeconRadiusS, kGaussianSideCap),
                        gaussian_sigma(p.rldeconRadiusS), p.rldeconIterations);
    case kSharpenHighPass:
      high_pass(source, out, p);
      return kProcessingOK;
    case kSharpenReveal:
      return reveal(source, out, p);
    default:
      return kSharpenTypeInvalid;
  }
}

// The radius of the edge mask of each method.
double mask_radius(const ProcessingParameters& p) {
  switch (p.sharpenType) {
    case kSharpenHybrid:
      // Hybrid has no radius, so its sharpen level is mapped onto one: level 0 gives 0.1 and level
      // 15 gives 3.0.
      return p.hybridSharpenS / 15.0 * 2.9 + 0.1;
    case kSharpenUnsharpMask:
      return p.usmRadiusS;
    case kSharpenDifferenceOfGaussians:
      return p.dogRadius2S;
    case kSharpenRichardsonLucy:
      return p.rldeconRadiusS;
    case kSharpenHighPass:
      return p.highPassRadiusS;
    default:
      return p.revealRadiusS;
  }
}

bool variant_known(const ProcessingParameters& p) {
  // A type is checked only when its amount puts it to use, so an out-of-range type with amount 0
  // does not fail the call.
  if (p.edgeMaskAmount > 0 && (p.edgeMaskType < 0 || p.edgeMaskType > kEdgeMaskTypeLast))
    return false;
  if (p.clarityAmount != 0 && (p.clarityType < 0 || p.clarityType > kClarityTypeLast)) return false;
  if (p.sharpenType == kSharpenHighPass)
    return p.highPassType >= 0 && p.highPassType <= kHighPassVariantLast;
  if (p.sharpenType == kSharpenReveal)
    return p.revealType >= 0 && p.revealType <= kRevealVariantLast;
  return sharpen_type_known(p.sharpenType);
}

}  // namespace

bool sharpening_runs(const ProcessingParameters& p) {
  // sharpen_lightness does not ask this itself, and clarity is not considered, so a clarity amount
  // alone does not make it true.
  switch (p.sharpenType) {
    case kSharpenHybrid:
      return p.hybridBlurS > 0 || p.hybridSharpenS > 0;
    case kSharpenUnsharpMask:
      return p.usmRadiusS >= kRadiusMin && p.usmAmount > 0;
    case kSharpenDifferenceOfGaussians:
      return std::max(p.dogRadius1S, p.dogRadius2S) >= kRadiusMin;
    case kSharpenRichardsonLucy:
      return p.rldeconRadiusS >= kRadiusMin;
    case kSharpenHighPass:
      return p.highPassRadiusS >= kRadiusMin && p.highPassAmount > 0;
    case kSharpenReveal:
      return p.revealRadiusS >= kRadiusMin && (p.revealEdgeDetail > 0 || p.revealMicroDetail > 0);
    default:
      return false;
  }
}

int64_t sharpen_lightness(const ImageBuffer& image, const ProcessingParameters& p) {
  if (!variant_known(p)) return kSharpenTypeInvalid;
  try {
    SharpenPlane source(image.width, image.height);
    SharpenPlane sharpened(image.width, image.height);
    if (const int status = rgb16_channel_to_planar_f(image, plane_buffer(source), 0, true);
        status != kImagingNoError)
      return status;
    if (p.clarityAmount != 0) {
      clarity_filter(p.clarityType, source, sharpened, p.clarityAmount, 1.0f);
      // After the swap `source` is the clarified lightness, so the method sharpens it and the mask
      // falls back to it, not to the original.
      std::swap(source.values, sharpened.values);
    }
    if (const int64_t status = run_method(source, sharpened, p); status != kProcessingOK)
      return status;
    if (p.edgeMaskAmount > 0) {
      SharpenPlane mask(image.width, image.height);
      build_edge_mask(p.edgeMaskType, source, mask, mask_radius(p), p.edgeMaskAmount);
      // The mask weighs the two planes, 1 keeping the sharpened value and 0 the unsharpened: with
      // m 0.25, 0.8 over 0.6 gives 0.65. Clamping first keeps an overshoot from leaking into the
      // mix.
      combine_into(sharpened, [&](size_t i) {
        const float m = mask.values[i];
        return clamp_unit(sharpened.values[i]) * m + source.values[i] * (1 - m);
      });
    }
    // This is the first write to the image, which is why the earlier returns leave it unchanged.
    return planar_f_to_rgb16_channel(plane_buffer(sharpened), image, 0, true, false);
  } catch (const std::bad_alloc&) {
    return kStripBuffersOutOfMemory;
  }
}
