/*
 * Pins blend_element to results worked by hand, then uses that same function as the reference for
 * blend_planes_tonal_range, so the second test checks the fade and not the blend formulas.
 */
#include "develop/detail/layer_blend.h"

#include <gtest/gtest.h>

namespace {

TEST(LayerBlend, ModesOfOneElement) {
  // HardLight picks its formula by the layer and Overlay by the base: base 0.25 with layer 0.75
  // gives 1 - 2 x 0.75 x 0.25 = 0.625 in HardLight but 2 x 0.25 x 0.75 = 0.375 in Overlay.
  const struct {
    BlendMode mode;
    float base, layer, result;
  } cases[] = {
      {BlendMode::SoftLight, 0.25f, 0.5f, 0.25f},  {BlendMode::HardLight, 0.25f, 0.75f, 0.625f},
      {BlendMode::Overlay, 0.75f, 0.25f, 0.625f},  {BlendMode::Overlay, 0.25f, 0.75f, 0.375f},
      {BlendMode::HardLight, 0.75f, 0.25f, 0.375f}, {BlendMode::SoftLight, 1.0f, 0.0f, 1.0f},
  };
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(blend_element(c.base, c.layer, c.mode), c.result)
        << static_cast<int>(c.mode) << " " << c.base << " " << c.layer;
}

// The blend fades in over the tonal range: F = opacity x the ramp at the base value, the base
// kept outside the range.
TEST(LayerBlend, TonalRangeFadesTheBlendIn) {
  const TonalRange range{0.16f, 0.32f, 0.68f, 0.84f};
  const float bases[] = {0.24f, 0.9f, 0.32f, 0.68f, 0.1f, 0.76f};
  // Opacity 0.5 times the ramp: 0.24 is halfway from 0.16 to 0.32, so 0.5 x 0.5 = 0.25.
  const float fades[] = {0.25f, 0.0f, 0.5f, 0.5f, 0.0f, 0.25f};
  SharpenPlane base(6, 1), layer(6, 1), out(6, 1);
  for (int64_t x = 0; x < 6; ++x) {
    base.at(x, 0) = bases[x];
    layer.at(x, 0) = 0.8f;
  }
  blend_planes_tonal_range(base, layer, out, BlendMode::Overlay, 0.5f, range);
  for (int64_t x = 0; x < 6; ++x) {
    const float e = bases[x], f = fades[x];
    EXPECT_NEAR(out.at(x, 0), f * blend_element(e, 0.8f, BlendMode::Overlay) + (1 - f) * e, 1e-6)
        << e;
  }
}

}  // namespace
