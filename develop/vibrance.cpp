/*
 * Moves each pixel's channels away from or towards its luminance, by a factor that weakens with
 * saturation and near skin hues. vibrance_steps adds the stage only when its amount is not 0, and
 * the step keeps its own copy of the parameters. No pixel reads another, so any split of the
 * pixels gives the same result.
 */
#include "develop/vibrance.h"

#include <algorithm>
#include <cmath>

#include "platform/imaging/sample_level.h"
#include "settings/qv_settings.h"

namespace {

constexpr float kSkinHue = 25.0f;
constexpr float kSkinHueWidth = 20.0f;
constexpr float kSkinProtection = 0.7f;

// Hue in degrees, 0 to 360, of a colour with max > min.
float hue_degrees(float r, float g, float b, float high, float low) {
  const float range = high - low;
  float hue;
  // With red highest, g - b may be negative, so 6 is added before the modulo: (1, 0, 0.5) gives
  // 5.5 x 60 = 330 degrees, not -30.
  if (high == r)
    hue = 60.0f * std::fmod((g - b) / range + 6.0f, 6.0f);
  else if (high == g)
    hue = 60.0f * ((b - r) / range + 2.0f);
  else
    hue = 60.0f * ((r - g) / range + 4.0f);
  return hue;
}

float skin_weight(float hue) {
  float distance = std::fabs(hue - kSkinHue);
  // The shorter way round the circle: hue 350 lies 325 from 25 directly, but 35 through 0.
  distance = std::min(distance, 360.0f - distance);
  const float t = distance / kSkinHueWidth;
  return std::exp(-t * t);
}

uint16_t level(float value) {
  return static_cast<uint16_t>(std::clamp(value, 0.0f, 1.0f) * kSampleLevelMax + 0.5f);
}

}  // namespace

VibranceStage VibranceStage::from_settings(const QVSettings& settings) {
  return {static_cast<float>(settings.vibrance()) * 0.01f};
}

void apply_vibrance(const uint16_t* in, uint16_t* out, uint64_t pixels, float amount) {
  for (uint64_t i = 0; i < pixels; ++i, in += 3, out += 3) {
    const float r = in[0] / kSampleLevelMax, g = in[1] / kSampleLevelMax,
                b = in[2] / kSampleLevelMax;
    const float high = std::max({r, g, b});
    const float low = std::min({r, g, b});
    // Greys have no hue and are copied exactly; leaving here also keeps the divisors below above
    // 0.
    if (high <= low) {
      std::copy(in, in + 3, out);
      continue;
    }
    const float saturation = (high - low) / high;
    const float dullness = (1.0f - saturation) * (1.0f - saturation);
    const float skin = skin_weight(hue_degrees(r, g, b, high, low));
    const float k = 1.0f + amount * dullness * (1.0f - kSkinProtection * skin);
    const float y = 0.2126f * r + 0.7152f * g + 0.0722f * b;
    out[0] = level(y + (r - y) * k);
    out[1] = level(y + (g - y) * k);
    out[2] = level(y + (b - y) * k);
  }
}

void vibrance_steps(const VibranceStage& vibrance, const RenderFacts&, RenderSteps& steps) {
  if (!vibrance.runs()) return;
  steps.pixels([vibrance](const uint16_t* in, uint16_t* out, uint64_t pixels) {
    vibrance.apply(in, out, pixels);
  });
}
