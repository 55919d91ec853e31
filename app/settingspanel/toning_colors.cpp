/*
 * Converts between colour components and hue by cutting the circle into six sextants; in each, one
 * component is at its peak, one at its floor and one runs linearly between them. pureHueColor and
 * withHue take sextant and position from one helper, so they agree at the circle's edges.
 */
#include "app/settingspanel/toning_colors.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kSextants = 6.0f;
constexpr double kDegreesPerTurn = 360.0;

// The sextant of a hue fraction and the position inside it; none outside the circle's two
// turns (a colour picker never gives one).
std::optional<std::pair<int, float>> sextant(float hue) {
  const float turn = hue < 1.0f ? hue : hue - 1.0f;
  const float x = turn * kSextants;
  // A hue of 0.5 gives x = 3, so sextant 3 at position 0; 1.0 wraps to 0, while 2.0 gives x = 6
  // and is refused.
  if (!std::isfinite(x) || x < 0.0f || x >= kSextants) return std::nullopt;
  const int index = static_cast<int>(x);
  return std::pair{index, x - static_cast<float>(index)};
}

}  // namespace

float hueFraction(WellColor color) {
  const float high = std::max({color.red, color.green, color.blue});
  const float low = std::min({color.red, color.green, color.blue});
  const float delta = high - low;
  // A grey would divide by zero below; the negated test also catches a NaN difference.
  if (!(delta > 0.0f)) return 0.0f;
  const auto part = [&](float channel) { return ((high - channel) / 6.0f + delta / 2.0f) / delta; };
  const float dr = part(color.red);
  const float dg = part(color.green);
  const float db = part(color.blue);
  float hue;
  if (color.red == high) {
    // For red 1, green 0, blue 0.5 this is 0.583 - 0.667 = -0.083, wrapped below to 0.917, or 330
    // degrees.
    hue = db - dg;
  } else if (color.green == high) {
    hue = 1.0f / 3.0f + dr - db;
  } else {
    hue = 2.0f / 3.0f + dg - dr;
  }
  while (hue < 0.0f) hue += 1.0f;
  while (hue > 1.0f) hue -= 1.0f;
  return hue;
}

std::optional<WellColor> pureHueColor(float hue) {
  const auto at = sextant(hue);
  if (!at) return std::nullopt;
  const float f = at->second;
  switch (at->first) {
    case 0:
      return WellColor{1, f, 0};
    case 1:
      return WellColor{1 - f, 1, 0};
    case 2:
      return WellColor{0, 1, f};
    case 3:
      return WellColor{0, 1 - f, 1};
    case 4:
      return WellColor{f, 0, 1};
    default:
      return WellColor{1, 0, 1 - f};
  }
}

WellColor withHue(WellColor color, int32_t degrees) {
  const float value = std::max({color.red, color.green, color.blue});
  const float delta = value - std::min({color.red, color.green, color.blue});
  if (!(delta > 0.0f)) return {value, value, value};
  const float saturation = delta / value;
  const auto at = sextant(static_cast<float>(degrees / kDegreesPerTurn));
  if (!at) return color;
  const float f = at->second;
  // p is the floor, q the falling edge, u the rising one: with value 0.8 and saturation 0.5, q
  // falls from 0.8 to 0.4 across a sextant.
  const float p = value * (1 - saturation);
  const float q = value * (1 - saturation * f);
  const float u = value * (1 - saturation * (1 - f));
  switch (at->first) {
    case 0:
      return {value, u, p};
    case 1:
      return {q, value, p};
    case 2:
      return {p, value, u};
    case 3:
      return {p, q, value};
    case 4:
      return {u, p, value};
    default:
      return {value, p, q};
  }
}

int32_t hueDegrees(float hue) {
  return static_cast<int32_t>(static_cast<double>(hue) * kDegreesPerTurn + 0.5);
}
