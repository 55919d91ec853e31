#pragma once

#include <cstdint>

#include "develop/render_stage.h"

class QVSettings;

// Vibrance of 16-bit RGB pixels, `amount` the setting / 100 (-1 to 1). Per pixel, on values
// 0..1 with Y = 0.2126 r + 0.7152 g + 0.0722 b, saturation s = (max - min) / max and a skin
// weight w = exp(-((hue - 25 degrees) / 20 degrees)^2) (hue distance taken around the circle):
//   k = 1 + amount x (1 - s)^2 x (1 - 0.7 w),   c' = Y + (c - Y) x k, held to 0..1.
// So dull colours move most, saturated ones little, and skin hues are spared; a negative amount
// mutes the dull colours the same way. Works pixel by pixel: a stage of the fused pass.
void apply_vibrance(const uint16_t* in, uint16_t* out, uint64_t pixels, float amount);

// The vibrance stage's parameters. The stage runs on internal RGB pixels, after black and
// white and before the output profile; a stage that runs makes the pipeline leave the whole
// colour chain for internal RGB.
struct VibranceStage {
  float amount = 0.0f;  // -1 to 1

  // The stage's parameters from the develop settings: the vibrance setting / 100.
  static VibranceStage from_settings(const QVSettings& settings);
  bool runs() const { return amount != 0.0f; }
  void apply(const uint16_t* in, uint16_t* out, uint64_t pixels) const {
    apply_vibrance(in, out, pixels, amount);
  }
  bool operator==(const VibranceStage&) const = default;
};

// The stage at the end of the colour chain, a per-pixel stage when it runs.
void vibrance_steps(const VibranceStage& vibrance, const RenderFacts& facts, RenderSteps& steps);
