#include "demosaic/half_pixel_recentring.h"

#include <array>
#include <exception>
#include <optional>

#include "demosaic/float_planes.h"
#include "demosaic/rl_deconvolve_tiled.h"
#include "platform/imaging/resampling_kernels.h"

namespace {

// The high-quality resampling filter: Lanczos 5, ten taps for a shift by half a pixel.
constexpr int kTaps = 10;
constexpr int kTapsBefore = kTaps / 2;

using ShiftWeights = std::array<float, kTaps>;

// Tap k of output pixel i reads source pixel i - kTapsBefore + k, which lies
// k - kTapsBefore + 0.5 from the position half a pixel back.
ShiftWeights half_pixel_weights() {
  std::array<float, kTaps> positions{};
  for (int k = 0; k < kTaps; ++k) positions[size_t(k)] = float(k - kTapsBefore) + 0.5f;
  ShiftWeights weights{};
  lanczos_kernel(positions, weights);
  return weights;
}

// out[i] = the line sampled half a pixel back, reading `count` values `stride` apart.
void shift_line(const float* in, float* out, int64_t count, int64_t stride,
                const ShiftWeights& weights) {
  for (int64_t i = 0; i < count; ++i) {
    float sum = 0.0f;
    for (int k = 0; k < kTaps; ++k) {
      const int64_t j = i - kTapsBefore + k;
      if (j >= 0 && j < count) sum += weights[size_t(k)] * in[j * stride];
    }
    out[i * stride] = sum;
  }
}

// Right through the scratch plane, then down back into the plane.
void shift_half_pixel(OwnedFloatPlane& plane, OwnedFloatPlane& scratch, const ShiftWeights& weights) {
  const int64_t w = plane.width, h = plane.height;
  for (int64_t y = 0; y < h; ++y) {
    shift_line(plane.data() + y * w, scratch.data() + y * w, w, 1, weights);
  }
  for (int64_t x = 0; x < w; ++x) shift_line(scratch.data() + x, plane.data() + x, h, w, weights);
}

int recenter(uint16_t* rgb, int64_t width, int64_t height, const Kernel3x3& kernel,
             uint32_t iterations) {
  if (rgb == nullptr || width <= 0 || height <= 0) return -1;
  static const ShiftWeights kWeights = half_pixel_weights();
  try {
    std::optional<OwnedFloatPlane> planes[3];
    for (auto& plane : planes) plane.emplace(width, height);
    OwnedFloatPlane scratch(width, height);
    for (int c = 0; c < 3; ++c) {
      rgb16_channel_to_plane(rgb, c, 1.0f, *planes[c]);
      shift_half_pixel(*planes[c], scratch, kWeights);
      if (rl_deconvolve_tiled(planes[c]->buffer(), scratch.buffer(), kernel.taps, 3, 3,
                              iterations) != 0) {
        return -1;
      }
      planes[c]->values.swap(scratch.values);
    }
    for (int c = 0; c < 3; ++c) plane_to_rgb16_channel(*planes[c], 1.0f, c, rgb);
  } catch (const std::exception&) {
    return -1;
  }
  return 0;
}

}  // namespace

int recenter_rgb_rl3(uint16_t* rgb, int64_t width, int64_t height) {
  static const Kernel3x3 kKernel = Kernel3x3::symmetric(1.0f / 18, 2.0f / 18, 6.0f / 18);
  return recenter(rgb, width, height, kKernel, 3);
}

int recenter_rgb_rl7(uint16_t* rgb, int64_t width, int64_t height) {
  static const Kernel3x3 kKernel = Kernel3x3::symmetric(1.0f / 19, 2.0f / 19, 7.0f / 19);
  return recenter(rgb, width, height, kKernel, 7);
}
