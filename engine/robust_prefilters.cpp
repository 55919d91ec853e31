#include "engine/robust_prefilters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>

#include "engine/noise_reduction_planes.h"
#include "platform/imaging/row_bands.h"

namespace {

// Keeps weights finite where a direction mean equals the robust centre (16385 x 2^-28).
constexpr float kWeightFloor = 6.1038882e-5f;
constexpr float kImpulseMargin = 0.2f;

// The sum of the three middle values of five, over three.
float middle_three_mean(std::array<float, 5> v) {
  std::sort(v.begin(), v.end());
  return (v[1] + v[2] + v[3]) / 3.0f;
}

// The robust, edge-weighted average of the neighbourhood of (x, y).
float robust_average(const FloatPlane& p, int64_t x, int64_t y) {
  const int64_t l = std::max<int64_t>(x - 1, 0), r = std::min(x + 1, p.width - 1);
  const int64_t u = std::max<int64_t>(y - 1, 0), d = std::min(y + 1, p.height - 1);
  const float c = p.at(x, y);
  const float n = p.at(x, u), s = p.at(x, d), w = p.at(l, y), e = p.at(r, y);
  const float nw = p.at(l, u), ne = p.at(r, u), sw = p.at(l, d), se = p.at(r, d);
  const float cross = middle_three_mean({n, w, c, e, s});
  const float diagonal = middle_three_mean({nw, ne, c, sw, se});
  const float centre = (diagonal + 4.0f * c + 2.0f * cross) / 7.0f;
  const std::array<float, 4> means = {(nw + se) * 0.5f, (n + s) * 0.5f, (ne + sw) * 0.5f,
                                      (w + e) * 0.5f};
  const float wc = 1.0f / (std::fabs(c - centre) + kWeightFloor);
  float sum = c * wc, weights = wc;
  for (const float m : means) {
    const float wm = 1.0f / (std::fabs(m - centre) + kWeightFloor);
    sum += m * wm;
    weights += wm;
  }
  return sum / weights;
}

int filter_3x3(const ImageBuffer& input, const ImageBuffer& output,
               const std::function<float(float centre, float average)>& blend) {
  const std::optional<FloatPlane> in = float_plane(input);
  const std::optional<FloatPlane> out = float_plane(output);
  if (input.data == nullptr || output.data == nullptr) return kImagingNullPointer;
  if (!in || !out || in->width != out->width || in->height != out->height ||
      input.data == output.data)
    return kImagingSizeMismatch;
  for_each_row_band(in->height, [&](int64_t begin, int64_t end) {
    for (int64_t y = begin; y < end; ++y) {
      float* target = out->row(y);
      for (int64_t x = 0; x < in->width; ++x)
        target[x] = blend(in->at(x, y), robust_average(*in, x, y));
    }
  });
  return kImagingNoError;
}

}  // namespace

int smooth_3x3_robust(const ImageBuffer& input, const ImageBuffer& output, float strength) {
  const float k = std::min(strength, 1.0f);
  return filter_3x3(input, output,
                    [k](float c, float average) { return c * (1.0f - k) + average * k; });
}

int suppress_impulses_3x3(const ImageBuffer& input, const ImageBuffer& output, float strength) {
  const float ramp = (4.0f * strength) / 0.8f;
  return filter_3x3(input, output, [ramp](float c, float average) {
    const float distance = std::fabs(average - c);
    if (!(distance > kImpulseMargin)) return c;
    const float r = std::min(1.0f, (distance - kImpulseMargin) * ramp);
    return c * (1.0f - r) + average * r;
  });
}
