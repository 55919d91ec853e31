/*
 * Changes local contrast by comparing a plane with a blurred copy of itself. apply_clarity_stage
 * takes a float plane from the image, runs clarity_filter on it and writes the result back. The
 * filter derives the blur size from the amount, then either adds the weighted difference itself,
 * for the midtone type, or turns the difference into a layer for the tonal range blend. That layer
 * overwrites the blurred plane, which is not needed afterwards.
 */
#include "engine/clarity.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "engine/layer_blend.h"
#include "engine/strip_buffers.h"
#include "platform/imaging/row_bands.h"

namespace {

constexpr int32_t kClarityMidtones = 3;
constexpr int kBoxPasses = 3;
constexpr uint32_t kBoxSideCap = 301;
constexpr double kGaussianReach = 3.7169221888498383;

// An amount of 0.5 gives a radius of 50. A preview scale below 1 shrinks it along with the
// picture, to 12.5 at 0.25; larger scales do not enlarge it.
double clarity_radius(float amount, float preview_scale) {
  const double radius = 40.0 * std::fabs(amount) + 30.0;
  return preview_scale < 1 ? radius * preview_scale : radius;
}

// The side is always odd, so that a box has a centre sample: radius 50 gives 72.5, rounded up to
// 73, made even as 74, and a side of 75. The cap is odd too.
uint32_t box_side(double radius, bool capped) {
  auto k = static_cast<int64_t>(
      std::ceil(static_cast<double>(static_cast<float>(radius * 0.39)) * kGaussianReach));
  if (k % 2 != 0) ++k;
  int64_t side = k >= 4 ? k + 1 : 3;
  if (capped) side = std::min<int64_t>(side, kBoxSideCap);
  return static_cast<uint32_t>(side);
}

// Box means of `side` samples along lines of `count` values `step` apart, edges extended.
void box_line(const uint8_t* in, uint8_t* out, int64_t count, int64_t step, int64_t side) {
  const int64_t half = side / 2;
  auto sample = [&](int64_t i) { return in[std::clamp<int64_t>(i, 0, count - 1) * step]; };
  int64_t sum = 0;
  // The first window is summed in full; afterwards each step adds the sample that enters and
  // subtracts the one that leaves, so the cost does not grow with the side.
  for (int64_t k = -half; k <= half; ++k) sum += sample(k);
  for (int64_t i = 0; i < count; ++i) {
    // Adding side / 2 rounds to nearest. `in` and `out` must be different buffers, because a
    // sample is read again when it leaves the window, after its place in the output has been
    // written.
    out[i * step] = static_cast<uint8_t>((sum + side / 2) / side);
    sum += sample(i + half + 1) - sample(i - half);
  }
}

// The local mean: three rounds of vertical then horizontal boxes over the 8-bit plane.
void box_blur(const SharpenPlane& source, SharpenPlane& blur, uint32_t side) {
  const int64_t width = source.width, height = source.height;
  std::vector<uint8_t> a(source.values.size()), b(source.values.size());
  for_each_element_run(source, [&](size_t first, size_t end) {
    for (size_t i = first; i < end; ++i)
      a[i] = static_cast<uint8_t>(std::lround(std::clamp(source.values[i], 0.0f, 1.0f) * 255));
  });
  // Repeated boxes approach a Gaussian. Each pass goes from `a` to `b` by columns and back by
  // rows, so the result always ends in `a`. Every band writes only its own columns or rows.
  for (int pass = 0; pass < kBoxPasses; ++pass) {
    for_each_row_band(width, [&](int64_t begin, int64_t end) {
      for (int64_t x = begin; x < end; ++x) box_line(&a[x], &b[x], height, width, side);
    });
    for_each_row_band(height, [&](int64_t begin, int64_t end) {
      for (int64_t y = begin; y < end; ++y) box_line(&b[y * width], &a[y * width], width, 1, side);
    });
  }
  for_each_element_run(blur, [&](size_t first, size_t end) {
    for (size_t i = first; i < end; ++i) blur.values[i] = a[i] / 255.0f;
  });
}

// Weight of the midtone filter at a value; 0 outside 0.04..0.96.
float midtone_weight(float x) {
  // Full weight in the middle with linear ramps on both sides: 0.19 and 0.81 each give about 0.5.
  if (x >= 0.34f && x <= 0.66f) return 1;
  if (x > 0.04f && x < 0.34f) return (x - 0.04f) / 0.3f;
  if (x > 0.66f && x < 0.96f) return (0.96f - x) / 0.29999995f;
  return 0;
}

BlendMode layer_mode(int32_t type, bool raise) {
  // Types 1 and 2 use the same two modes in opposite directions; the others that arrive here use
  // Overlay both ways.
  if (type == 1) return raise ? BlendMode::SoftLight : BlendMode::HardLight;
  if (type == 2) return raise ? BlendMode::HardLight : BlendMode::SoftLight;
  return BlendMode::Overlay;
}

}  // namespace

void clarity_filter(int32_t type, const SharpenPlane& source, SharpenPlane& destination,
                    float amount, float preview_scale) {
  const double radius = clarity_radius(amount, preview_scale);
  SharpenPlane blur(source.width, source.height);
  box_blur(source, blur, box_side(radius, type != kClarityMidtones));
  if (type == kClarityMidtones) {
    // The constant has the sign of the amount, so even a small setting shows: 0.01 gives 0.0525
    // and -0.01 gives -0.0525.
    const float strength = amount >= 0 ? 0.25f * amount + 0.05f : 0.25f * amount - 0.05f;
    for_each_element_run(source, [&](size_t first, size_t end) {
      for (size_t i = first; i < end; ++i) {
        const float x = source.values[i];
        destination.values[i] = x + midtone_weight(x) * strength * (x - blur.values[i]);
      }
    });
    return;
  }
  const float strength = amount >= 0 ? 0.3f * amount + 0.1f : 0.3f * amount - 0.1f;
  const bool raise = strength > 0;
  const TonalRange range =
      raise ? TonalRange{0.16f, 0.32f, 0.68f, 0.84f} : TonalRange{0.08f, 0.4f, 0.6f, 0.92f};
  // The layer is neutral at 0.5. The blend receives only the magnitude of the strength, so
  // lowering swaps the difference instead: a value of 0.6 over a mean of 0.5 gives 0.6 when
  // raising and 0.4 when lowering.
  for_each_element_run(source, [&](size_t first, size_t end) {
    for (size_t i = first; i < end; ++i)
      blur.values[i] = raise ? 0.5f + (source.values[i] - blur.values[i])
                             : 0.5f + (blur.values[i] - source.values[i]);
  });
  blend_planes_tonal_range(source, blur, destination, layer_mode(type, raise), std::fabs(strength),
                           range);
}

int64_t apply_clarity_stage(const ImageBuffer& image, int32_t type, float amount,
                            float preview_scale) {
  // Amount 0 has to leave here, since clarity_filter would still apply its constant part of the
  // strength.
  if (type < 0 || type > kClarityTypeLast || amount == 0) return 0;
  try {
    SharpenPlane source(image.width, image.height);
    SharpenPlane result(image.width, image.height);
    const ImageBuffer source_buffer{source.values.data(), source.height, source.width,
                                    source.width * 4};
    // A failure here returns before anything is written to the image.
    if (const int status = rgb16_channel_to_planar_f(image, source_buffer, 0, true); status != 0)
      return status;
    clarity_filter(type, source, result, amount, preview_scale);
    const ImageBuffer result_buffer{result.values.data(), result.height, result.width,
                                    result.width * 4};
    return planar_f_to_rgb16_channel(result_buffer, image, 0, true, false);
  } catch (const std::bad_alloc&) {
    return kStripBuffersOutOfMemory;
  }
}
