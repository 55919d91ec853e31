#pragma once

#include <array>
#include <optional>

// Colour temperature and colour correction of white-balance multipliers, through a two-point
// model fitted on a camera's tungsten and daylight presets, and the searches that turn a wanted
// temperature or correction back into multipliers.

// Red, green and blue channel multipliers.
using WBTriple = std::array<double, 3>;

inline constexpr double kTungstenDefaultKelvin = 2800.0;
inline constexpr double kDaylightDefaultKelvin = 5500.0;
// What a triple beyond the model's pole (or on it) reads as.
inline constexpr double kBeyondModelKelvin = 25000.0;

// The presets the model is fitted on; a preset is missing when the camera has none.
struct TemperaturePresets {
  std::optional<WBTriple> tungsten;
  std::optional<WBTriple> daylight;
  double tungstenKelvin = kTungstenDefaultKelvin;  // 0 from the file reads as the default
  double daylightKelvin = kDaylightDefaultKelvin;
};

// ln(r / b) = A / T - N, through both presets.
class ColorTemperatureModel {
 public:
  // Null when a preset is missing or the fit has no solution (equal preset temperatures,
  // a preset with a channel at or below 0).
  static std::optional<ColorTemperatureModel> fit(const TemperaturePresets& presets);
  // The triple's temperature in kelvin.
  double temperatureOf(const WBTriple& triple) const;

 private:
  ColorTemperatureModel(double a, double n) : a_(a), n_(n) {}
  double a_;
  double n_;
};

// The triple's green against red and blue, relative to the daylight preset: 0 as daylight,
// 255 for half its green, -255 for double; 0 when a value is 0.
double colorCorrectionValue(const WBTriple& triple, const WBTriple& daylight);

// True when the daylight preset shows a higher red-to-blue ratio than the tungsten one, as the
// model needs; a missing preset reads as 1, 1, 1.
bool presetsFollowTemperature(const TemperaturePresets& presets);

// The triple of the wanted temperature, keeping the correction value of `start`; null when a
// preset is missing, the model cannot be fitted or the search does not settle.
std::optional<WBTriple> searchColorTemperature(const TemperaturePresets& presets,
                                               const WBTriple& start, double kelvin);

// The triple of the wanted correction value, keeping the temperature of `start`; null when a
// value the search divides by is 0 or the search does not settle.
std::optional<WBTriple> searchColorCorrection(const WBTriple& daylight, const WBTriple& start,
                                              double correction);
