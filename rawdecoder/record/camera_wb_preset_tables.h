#pragma once

#include <span>
#include <string_view>

// The built-in white-balance preset tables behind set_camera_wb_presets.

// Red, green and blue multipliers of one illuminant; a red of 0 means the row leaves that
// preset alone (every real multiplier is positive).
struct WbMultipliers {
  float red;
  float green;
  float blue;
};

// One table row, in the tables' column order. A temperature of 0 is not written.
struct CameraWbPreset {
  float tungsten_temperature;
  WbMultipliers tungsten;
  float daylight_temperature;
  WbMultipliers daylight;
  WbMultipliers cloudy;
  WbMultipliers fluorescent;
  WbMultipliers flash;
  WbMultipliers shade;
};

// A text field begins with `text`, compared byte for byte (letters in any case when asked).
struct WbTextPrefix {
  std::string_view text;
  bool any_case;
};

struct WbModelRule {
  WbTextPrefix model;
  const CameraWbPreset* preset;  // null: the camera is known and gets nothing from here
};

// A make's rules. A block with make prefixes is chosen by its make and ends the search even
// when none of its model rules matches; a block without any is tried by its model rules alone.
struct WbMakeBlock {
  std::span<const WbTextPrefix> makes;
  const CameraWbPreset* on_entry;  // written as soon as the block is chosen, or null
  std::span<const WbModelRule> rules;
};

// The make blocks in the order they are tried.
std::span<const WbMakeBlock> camera_wb_make_blocks();
