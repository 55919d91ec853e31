/*
 * Mixes two planes element by element with one of three curves, each giving back the base
 * unchanged where the layer is 0.5.
 */
#include "engine/layer_blend.h"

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
  // The base picks the branch here, not the layer: base 0.25 under layer 0.8 gives 0.4.
  return a <= 0.5f ? 2 * a * b : 1 - 2 * (1 - a) * (1 - b);
}

void blend_planes(const SharpenPlane& base, const SharpenPlane& layer, SharpenPlane& destination,
                  BlendMode mode) {
  for_each_element_run(base, [&](size_t first, size_t end) {
    for (size_t i = first; i < end; ++i)
      destination.values[i] = blend_element(base.values[i], layer.values[i], mode);
  });
}
