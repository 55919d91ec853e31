#include "denoise/robust_prefilters.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "denoise/noise_reduction_planes.h"
#include "platform/dispatch/vector_isa.h"
#include "platform/imaging/row_bands.h"

namespace {

// Keeps weights finite where a direction mean equals the robust centre (16385 x 2^-28).
constexpr float kWeightFloor = 6.1038882e-5f;
constexpr float kImpulseMargin = 0.2f;

// The mean of the three middle values of five: the sum without the smallest and the largest.
float middle_three_mean(float a, float b, float c, float d, float e) {
  const float low = std::min(std::min(std::min(a, b), std::min(c, d)), e);
  const float high = std::max(std::max(std::max(a, b), std::max(c, d)), e);
  return (((a + b) + (c + d)) + e - low - high) / 3.0f;
}

float direction_weight(float mean, float centre) {
  return 1.0f / (std::fabs(mean - centre) + kWeightFloor);
}

// The robust, edge-weighted average of a neighbourhood (rows up, mid, down; columns l, x, r).
// Always inlined: only inside the filter's loop does it vectorise.
[[gnu::always_inline]] inline float robust_average(const float* up, const float* mid,
                                                   const float* down, int64_t l, int64_t x,
                                                   int64_t r) {
  const float c = mid[x];
  const float n = up[x], s = down[x], w = mid[l], e = mid[r];
  const float nw = up[l], ne = up[r], sw = down[l], se = down[r];
  const float cross = middle_three_mean(n, w, c, e, s);
  const float diagonal = middle_three_mean(nw, ne, c, sw, se);
  const float centre = (diagonal + 4.0f * c + 2.0f * cross) / 7.0f;
  const float m0 = (nw + se) * 0.5f, m1 = (n + s) * 0.5f, m2 = (ne + sw) * 0.5f,
              m3 = (w + e) * 0.5f;
  const float wc = direction_weight(c, centre);
  const float w0 = direction_weight(m0, centre), w1 = direction_weight(m1, centre),
              w2 = direction_weight(m2, centre), w3 = direction_weight(m3, centre);
  const float sum = c * wc + ((m0 * w0 + m1 * w1) + (m2 * w2 + m3 * w3));
  return sum / (wc + ((w0 + w1) + (w2 + w3)));
}

// Row y of the filtered plane into `target`: every pixel is blend(centre, robust average); the
// inner columns run without edge tests so the loop vectorises.
template <typename Blend>
void filter_row(const FloatPlaneView& in, int64_t y, float* target, Blend blend) {
  const int64_t w = in.width, h = in.height;
  const float* up = in.row(std::max<int64_t>(y - 1, 0));
  const float* mid = in.row(y);
  const float* down = in.row(std::min(y + 1, h - 1));
  dispatch::run_widest(
      [](const float* u, const float* m, const float* d, float* t, int64_t width, Blend b)
          __attribute__((always_inline)) {
            for (int64_t x = 1; x < width - 1; ++x)
              t[x] = b(m[x], robust_average(u, m, d, x - 1, x, x + 1));
          },
      up, mid, down, target, w, blend);
  for (const int64_t x : {int64_t{0}, w - 1})
    target[x] = blend(mid[x], robust_average(up, mid, down, std::max<int64_t>(x - 1, 0), x,
                                             std::min(x + 1, w - 1)));
}

template <typename Blend>
int filter_3x3(const ImageBuffer& input, const ImageBuffer& output, Blend blend) {
  const std::optional<FloatPlaneView> in = float_plane(input);
  const std::optional<FloatPlaneView> out = float_plane(output);
  if (input.data == nullptr || output.data == nullptr) return status_code(kImagingNullPointer);
  if (!in || !out || in->width != out->width || in->height != out->height ||
      input.data == output.data)
    return status_code(kImagingSizeMismatch);
  if (in->width == 0) return status_code(kImagingNoError);
  for_each_row_band(in->height, [&](int64_t begin, int64_t end) {
    for (int64_t y = begin; y < end; ++y) filter_row(*in, y, out->row(y), blend);
  });
  return status_code(kImagingNoError);
}

// The blend of smooth_3x3_robust.
struct SmoothBlend {
  float k;
  float operator()(float c, float average) const { return c * (1.0f - k) + average * k; }
};

}  // namespace

int smooth_3x3_robust(const ImageBuffer& input, const ImageBuffer& output, float strength) {
  return filter_3x3(input, output, SmoothBlend{std::min(strength, 1.0f)});
}

void smooth_3x3_robust_row(const FloatPlaneView& input, int64_t y, float strength, float* row) {
  if (input.width > 0) filter_row(input, y, row, SmoothBlend{std::min(strength, 1.0f)});
}

int suppress_impulses_3x3(const ImageBuffer& input, const ImageBuffer& output, float strength) {
  const float ramp = (4.0f * strength) / 0.8f;
  return filter_3x3(input, output, [ramp](float c, float average) {
    const float distance = std::fabs(average - c);
    const float r = std::min(1.0f, (distance - kImpulseMargin) * ramp);
    return distance > kImpulseMargin ? c * (1.0f - r) + average * r : c;
  });
}
