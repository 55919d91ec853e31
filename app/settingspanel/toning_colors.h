#pragma once

#include <cstdint>
#include <optional>

// The colour wells of the toning controls stand for a hue only: a picked colour is reduced to
// its hue, and a well takes a new hue keeping its own saturation and brightness. sRGB
// components from 0 to 1, single precision.
struct WellColor {
  float red = 0;
  float green = 0;
  float blue = 0;
  bool operator==(const WellColor&) const = default;
};

// The hue of a colour as a fraction of the circle, 0 to 1; 0 for a grey.
float hueFraction(WellColor color);

// The pure colour (full saturation and brightness) of a hue fraction; none outside 0 to 2.
std::optional<WellColor> pureHueColor(float hue);

// `color` turned to `degrees`, keeping its saturation and brightness; a grey stays grey at its
// brightness, and a hue outside 0 to 720 degrees leaves the colour as it is.
WellColor withHue(WellColor color, int32_t degrees);

// The whole degrees a picked colour stands for, rounded half up.
int32_t hueDegrees(float hue);
