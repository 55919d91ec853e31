#include "develop/detail/layer_blend.h"

#include <cmath>

float blend_element(float base, float layer, BlendMode mode) {
  const float a = base;
  const float b = layer;
  switch (mode) {
    case BlendMode::SoftLight:
      return a * a + 2 * a * b - 2 * a * a * b;
    case BlendMode::HardLight:
      return b <= 0.5f ? 2 * a * b : 1 - 2 * (1 - a) * (1 - b);
    case BlendMode::Overlay:
      break;
  }
  return a <= 0.5f ? 2 * a * b : 1 - 2 * (1 - a) * (1 - b);
}

namespace {

// The blend as a drawing system composes it: soft light by its piecewise curve (darkening by
// a(1 - a) below a layer of 0.5, lightening towards sqrt(a), or a cubic in the shadows,
// above), the other modes as blend_element.
float drawn_blend(float a, float b, BlendMode mode) {
  if (mode != BlendMode::SoftLight) return blend_element(a, b, mode);
  if (b <= 0.5f) return a - (1 - 2 * b) * a * (1 - a);
  const float d = a <= 0.25f ? ((16 * a - 12) * a + 4) * a : std::sqrt(a);
  return a + (2 * b - 1) * (d - a);
}

}  // namespace

void blend_planes_tonal_range(const SharpenPlane& base, const SharpenPlane& layer,
                              SharpenPlane& destination, BlendMode mode, float opacity,
                              TonalRange range) {
  for_each_element_run(base, [&](size_t first, size_t end) {
    for (size_t i = first; i < end; ++i) {
      const float e = base.values[i];
      float f;
      if (e >= range.low_full && e <= range.high_full)
        f = opacity;
      else if (e > range.low_start && e < range.low_full)
        f = opacity * (e - range.low_start) / (range.low_full - range.low_start);
      else if (e > range.high_full && e < range.high_end)
        f = opacity * (range.high_end - e) / (range.high_end - range.high_full);
      else {
        destination.values[i] = e;
        continue;
      }
      destination.values[i] = f * drawn_blend(e, layer.values[i], mode) + (1 - f) * e;
    }
  });
}
