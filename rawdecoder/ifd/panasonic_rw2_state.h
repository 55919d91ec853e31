#pragma once

#include <cstdint>

// What the Panasonic RW2 tags of one IFD leave for the end of the IFD: the sensor borders, the
// bit depth, and the per-colour linearity limits, black levels and white-balance levels.
struct PanasonicRw2State {
  uint32_t top = 0, left = 0, bottom = 0, right = 0;
  uint16_t bit_depth = 0;
  uint16_t limits[3] = {};
  uint16_t blacks[3] = {};
  uint16_t wb_levels[3] = {};
  uint16_t high_iso_multiplier = 0;
};
