#pragma once

#include <cstdint>

struct _QVImageInfo;

// The white-balance slots of the record that maker notes fill: red, green and blue multipliers,
// red and blue as ratios to green.
enum class WbPreset {
  kAsShot,
  kAuto,
  kDaylight,
  kShade,
  kCloudy,
  kTungsten,
  kFluorescent,
  kFlash,
  kCustom,
  kBlackAndWhite,
  kColourTemperature,
};

struct WbPresetFields {
  float* red;
  float* green;
  float* blue;
};

WbPresetFields wb_preset_fields(_QVImageInfo* info, WbPreset preset);

// Stores red = red_level / red_divisor, green 1, blue = blue_level / blue_divisor, each ratio
// in single precision. A zero divisor would store an infinite or undefined multiplier: the
// preset is then treated as absent and left as it was. Returns whether it was stored.
bool store_wb_ratios(_QVImageInfo* info, WbPreset preset, float red_level, float red_divisor,
                     float blue_level, float blue_divisor);

// Copies the multipliers the record holds for one preset into another.
void copy_wb_preset(_QVImageInfo* info, WbPreset from, WbPreset to);
