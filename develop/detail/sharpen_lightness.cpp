#include "develop/detail/sharpen_lightness.h"

#include <algorithm>
#include <array>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "demosaic/rl_deconvolve_tiled.h"
#include "develop/detail/clarity.h"
#include "develop/detail/edge_mask.h"
#include "develop/detail/layer_blend.h"
#include "develop/detail/sharpening_kernels.h"
#include "develop/detail/sharpening_planes.h"
#include "develop/render_stage.h"
#include "platform/imaging/row_bands.h"
#include "platform/imaging/strip_buffers.h"
#include "settings/settings_codes.h"

namespace {

constexpr float kRadiusMin = 0.1f;
constexpr int32_t kHighPassVariantLast = 2;
constexpr int32_t kRevealVariantLast = 4;
// Reveal variants from this one add the detail band instead of blending a layer.
constexpr int32_t kRevealFirstAdditive = 3;
// The reveal micro-detail parameter is the setting divided by this.
constexpr float kMicroDetailScale = 25.0f;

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
  for_each_element_run(out, [&](size_t first, size_t end) {
    for (size_t i = first; i < end; ++i) out.values[i] = combine(i);
  });
}

std::vector<float> method_taps(double radius, uint32_t cap) {
  return gaussian_taps(gaussian_side(radius, cap), gaussian_sigma(radius));
}

// out = combine(source, blur) element by element, each blurred row made just before use.
template <typename Combine>
void combine_with_blur(const SharpenPlane& source, SharpenPlane& out, std::span<const float> taps,
                       Combine combine) {
  for_each_row_band(source.height, [&](int64_t begin, int64_t end) {
    SeparableRows blur(source, taps);
    for (int64_t y = begin; y < end; ++y) {
      float* o = out.row(y);
      blur.row(y, o);
      const float* s = source.row(y);
      for (int64_t x = 0; x < source.width; ++x) o[x] = combine(s[x], o[x]);
    }
  });
}

// out = combine(source, first blur, second blur) element by element, as combine_with_blur.
template <typename Combine>
void combine_with_blurs(const SharpenPlane& source, SharpenPlane& out,
                        std::span<const float> first_taps, std::span<const float> second_taps,
                        Combine combine) {
  for_each_row_band(source.height, [&](int64_t begin, int64_t end) {
    SeparableRows first(source, first_taps), second(source, second_taps);
    std::vector<float> other(static_cast<size_t>(source.width));
    for (int64_t y = begin; y < end; ++y) {
      float* o = out.row(y);
      first.row(y, o);
      second.row(y, other.data());
      const float* s = source.row(y);
      for (int64_t x = 0; x < source.width; ++x)
        o[x] = combine(s[x], o[x], other[static_cast<size_t>(x)]);
    }
  });
}

// out = source convolved with `first` and then with `second` (3 x 3 each, edges extended),
// each band keeping the three rows of the first result that the second needs.
void convolve_3x3_twice(const SharpenPlane& source, SharpenPlane& out,
                        std::span<const float, 9> first, std::span<const float, 9> second) {
  const int64_t width = source.width, height = source.height;
  for_each_row_band(height, [&](int64_t begin, int64_t end) {
    std::array<std::vector<float>, 3> rows;
    std::array<int64_t, 3> held{-1, -1, -1};
    for (auto& r : rows) r.resize(static_cast<size_t>(width));
    auto once = [&](int64_t y) -> const float* {
      y = std::clamp<int64_t>(y, 0, height - 1);
      const auto slot = static_cast<size_t>(y % 3);
      if (held[slot] != y) {
        convolve_3x3_row(row_triple(source, y), width, first, rows[slot].data());
        held[slot] = y;
      }
      return rows[slot].data();
    };
    for (int64_t y = begin; y < end; ++y) {
      const float* above = once(y - 1);
      const float* centre = once(y);
      const float* below = once(y + 1);
      convolve_3x3_row({above, centre, below}, width, second, out.row(y));
    }
  });
}

// Hybrid: a light 3 x 3 blur, then a 3 x 3 sharpen, either skipped at level 0.
void hybrid(const SharpenPlane& source, SharpenPlane& out, int32_t blur, int32_t sharpen) {
  if (blur <= 0)
    convolve_3x3(source, out, hybrid_sharpen_kernel(sharpen));
  else if (sharpen <= 0)
    convolve_3x3(source, out, hybrid_blur_kernel(blur));
  else
    convolve_3x3_twice(source, out, hybrid_blur_kernel(blur), hybrid_sharpen_kernel(sharpen));
}

// Unsharp mask: S = source + amount x (source - blur), only where the detail passes the
// threshold (16-bit units) when there is one.
void unsharp_mask(const SharpenPlane& source, SharpenPlane& out, const SharpeningStage& p) {
  const float threshold = p.usmThreshold / 65535.0f;
  const float amount = p.usmAmount;
  combine_with_blur(source, out, method_taps(p.usmRadiusS, kGaussianSideCap),
                    [=](float s, float blurred) {
                      const float detail = s - blurred;
                      const bool passes = threshold <= 0 || detail > threshold || detail < -threshold;
                      return passes ? s + amount * detail : s;
                    });
}

// Difference of Gaussians: S = source + amount x (G1 - G2) * source, both kernels of the side
// the larger radius needs.
void difference_of_gaussians(const SharpenPlane& source, SharpenPlane& out,
                             const SharpeningStage& p) {
  const uint32_t side = gaussian_side(std::max(p.dogRadius1S, p.dogRadius2S), kGaussianSideCap);
  const float amount = p.dogAmount;
  combine_with_blurs(source, out, gaussian_taps(side, gaussian_sigma(p.dogRadius1S)),
                     gaussian_taps(side, gaussian_sigma(p.dogRadius2S)),
                     [=](float s, float g1, float g2) { return (g1 - g2) * amount + s; });
}

int64_t deconvolve(const SharpenPlane& source, SharpenPlane& out, uint32_t side, double sigma,
                   int32_t iterations) {
  const std::vector<float> kernel = gaussian_square(gaussian_taps(side, sigma));
  return rl_deconvolve_tiled(source_buffer(source), plane_buffer(out), kernel.data(), side, side,
                             static_cast<uint32_t>(std::max(iterations, 0)));
}

BlendMode high_pass_mode(int32_t variant) {
  static constexpr BlendMode kModes[] = {BlendMode::Overlay, BlendMode::HardLight,
                                         BlendMode::SoftLight};
  return kModes[variant];
}

// High pass: a layer 0.5 + amount x (source - blur), clamped, blended over the source.
void high_pass(const SharpenPlane& source, SharpenPlane& out, const SharpeningStage& p) {
  const float amount = p.highPassAmount;
  const BlendMode mode = high_pass_mode(p.highPassType);
  combine_with_blur(source, out, method_taps(p.highPassRadiusS, kGaussianSideUncapped),
                    [=](float s, float blurred) {
                      return blend_element(s, clamp_unit(0.5f + amount * (s - blurred)), mode);
                    });
}

double reveal_narrow_sigma(double wide, int32_t variant) {
  static constexpr double kDivisors[] = {3.0, 4.0, 5.0, 5.0, 1.7};
  return wide / kDivisors[variant];
}

BlendMode reveal_mode(int32_t variant) {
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
int64_t reveal(const SharpenPlane& source, SharpenPlane& out, const SharpeningStage& p) {
  const double radius = p.revealRadiusS;
  const float edge = p.revealEdgeDetail;
  const float micro = p.revealMicroDetail;
  SharpenPlane input = source;
  if (micro > 0) {
    const double sigma = micro_detail_sigma(radius, micro);
    const auto iterations = static_cast<int32_t>(micro * kMicroDetailScale);
    if (const int64_t status = deconvolve(
            source, input, gaussian_side(sigma, kGaussianSideUncapped), sigma, iterations);
        status != 0)
      return status;
    combine_into(input, [&](size_t i) { return clamp_unit(input.values[i]); });
  }
  if (edge <= 0) {
    std::swap(out.values, input.values);
    return kStageDone;
  }
  const uint32_t side = gaussian_side(radius, kGaussianSideUncapped);
  const double wide = gaussian_sigma(radius);
  const std::vector<float> wide_taps = gaussian_taps(side, wide);
  const std::vector<float> narrow_taps =
      gaussian_taps(side, reveal_narrow_sigma(wide, p.revealType));
  if (p.revealType >= kRevealFirstAdditive) {
    combine_with_blurs(input, out, wide_taps, narrow_taps, [=](float s, float gw, float gn) {
      return (gn - gw) * edge + s;
    });
    return kStageDone;
  }
  const BlendMode mode = reveal_mode(p.revealType);
  combine_with_blurs(input, out, wide_taps, narrow_taps, [=](float s, float gw, float gn) {
    return blend_element(s, clamp_unit(0.5f + edge * (gn - gw)), mode);
  });
  return kStageDone;
}

int64_t run_method(const SharpenPlane& source, SharpenPlane& out, const SharpeningStage& p) {
  switch (p.sharpenType) {
    case kSharpenHybrid:
      hybrid(source, out, p.hybridBlurS, p.hybridSharpenS);
      return kStageDone;
    case kSharpenUnsharpMask:
      unsharp_mask(source, out, p);
      return kStageDone;
    case kSharpenDifferenceOfGaussians:
      difference_of_gaussians(source, out, p);
      return kStageDone;
    case kSharpenRichardsonLucy:
      return deconvolve(source, out, gaussian_side(p.rldeconRadiusS, kGaussianSideCap),
                        gaussian_sigma(p.rldeconRadiusS), p.rldeconIterations);
    case kSharpenHighPass:
      high_pass(source, out, p);
      return kStageDone;
    case kSharpenReveal:
      return reveal(source, out, p);
    default:
      return kSharpenTypeInvalid;
  }
}

// The radius of the edge mask of each method.
double mask_radius(const SharpeningStage& p) {
  switch (p.sharpenType) {
    case kSharpenHybrid:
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

// Both chroma channels of the 16-bit Lab image at their neutral level.
void neutral_chroma(const ImageBuffer& image) {
  constexpr uint16_t kNeutral = 32896;
  auto* samples = static_cast<uint16_t*>(image.data);
  const auto width = static_cast<size_t>(image.width);
  const auto row_samples = static_cast<size_t>(image.row_bytes) / sizeof(uint16_t);
  for_each_row_band(image.height, [&](int64_t begin, int64_t end) {
    for (auto y = static_cast<size_t>(begin); y < static_cast<size_t>(end); ++y) {
      uint16_t* row = samples + y * row_samples;
      for (size_t x = 0; x < width; ++x) row[3 * x + 1] = row[3 * x + 2] = kNeutral;
    }
  });
}

bool variant_known(const SharpeningStage& p) {
  if (p.edgeMaskAmount > 0 && (p.edgeMaskType < 0 || p.edgeMaskType > kEdgeMaskTypeLast))
    return false;
  if (p.clarityAmount != 0 && (p.clarityType < 0 || p.clarityType > kClarityTypeLast)) return false;
  if (p.sharpenType == kSharpenHighPass)
    return p.highPassType >= 0 && p.highPassType <= kHighPassVariantLast;
  if (p.sharpenType == kSharpenReveal)
    return p.revealType >= 0 && p.revealType <= kRevealVariantLast;
  return sharpenTypeKnown(p.sharpenType);
}

}  // namespace

bool sharpening_runs(const SharpeningStage& p) {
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

SharpeningStage preview_sharpening(const SharpeningStage& p, double detail_scale,
                                   bool high_density_display) {
  if (detail_scale >= 1) return p;
  const double m = high_density_display ? 0.25 : 0.1;
  auto radius = [&](float r) { return static_cast<float>(r * m + detail_scale * r * (1 - m)); };
  auto level = [&](int32_t v) {
    return static_cast<int32_t>(v * m + detail_scale * v * (1 - m) + 0.5);
  };
  SharpeningStage scaled = p;
  for (float* r : {&scaled.usmRadiusS, &scaled.dogRadius1S, &scaled.dogRadius2S,
                   &scaled.rldeconRadiusS, &scaled.highPassRadiusS, &scaled.revealRadiusS})
    *r = radius(*r);
  scaled.hybridBlurS = level(p.hybridBlurS);
  scaled.hybridSharpenS = level(p.hybridSharpenS);
  return scaled;
}

int64_t sharpen_lightness(const ImageBuffer& image, const SharpeningStage& p, SharpenView view) {
  if (!variant_known(p)) return kSharpenTypeInvalid;
  try {
    SharpenPlane source(image.width, image.height);
    SharpenPlane sharpened(image.width, image.height);
    if (const int status = rgb16_channel_to_planar_f(image, plane_buffer(source), 0, true);
        status != kImagingNoError)
      return status;
    if (p.clarityAmount != 0) {
      clarity_filter(p.clarityType, source, sharpened, p.clarityAmount, view.preview_scale);
      std::swap(source.values, sharpened.values);
    }
    if (const int64_t status = run_method(source, sharpened, p); status != kStageDone)
      return status;
    if (p.edgeMaskAmount > 0) {
      SharpenPlane mask(image.width, image.height);
      build_edge_mask(p.edgeMaskType, source, mask, mask_radius(p), p.edgeMaskAmount);
      combine_into(sharpened, [&](size_t i) {
        const float m = mask.values[i];
        return clamp_unit(sharpened.values[i]) * m + source.values[i] * (1 - m);
      });
    }
    if (view.mono_preview) neutral_chroma(image);
    return planar_f_to_rgb16_channel(plane_buffer(sharpened), image, 0, true, false);
  } catch (const std::bad_alloc&) {
    return kStripBuffersOutOfMemory;
  }
}
