#pragma once

#include "platform/dng/dng_xy_coord.h"

// Correlated colour temperature (kelvin) and tint of a white point, on the isotemperature
// lines of the CIE 1960 uv diagram. Tint moves along the isotemperature line by -1/3000 uv
// per unit; a white of positive tint lies on the green side of the locus. Temperatures are
// kept between kMinTemperature and kMaxTemperature.
class dng_temperature {
 public:
  static constexpr double kMinTemperature = 1e6 / 600.0;
  static constexpr double kMaxTemperature = 100000.0;

  dng_temperature() = default;
  dng_temperature(double temperature, double tint) : fTemperature(temperature), fTint(tint) {}
  explicit dng_temperature(const dng_xy_coord& xy) { Set_xy_coord(xy); }

  double Temperature() const { return fTemperature; }
  double Tint() const { return fTint; }
  void SetTemperature(double temperature) { fTemperature = temperature; }
  void SetTint(double tint) { fTint = tint; }

  // Both throw dng_error_matrix_math for a point that is no chromaticity.
  void Set_xy_coord(const dng_xy_coord& xy);
  dng_xy_coord Get_xy_coord() const;

 private:
  double fTemperature = 5000.0;
  double fTint = 0.0;
};
