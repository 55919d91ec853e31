#include "platform/dng/dng_camera_profile.h"

#include <cmath>

#include "platform/dng/dng_errors.h"
#include "platform/dng/dng_xy_coord.h"

namespace {

dng_matrix_3by3 rounded(const dng_matrix_3by3& m) {
  dng_matrix_3by3 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = RoundToFourPlaces(m[i][j]);
  return r;
}

dng_matrix_3by3 normalized_color_matrix(dng_matrix_3by3 m) {
  const double largest = (m * PCStoXYZ()).MaxEntry();
  if (largest > 0 && std::isfinite(largest)) m.Scale(1.0 / largest);
  return rounded(m);
}

}  // namespace

double RoundToFourPlaces(double x) {
  const double scaled = x * 10000.0;
  const double r = scaled < 0 ? -std::floor(-scaled + 0.5) : std::floor(scaled + 0.5);
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) ThrowOverflow("Overflow in Round_int32");
  return static_cast<int32_t>(r) / 10000.0;
}

void dng_camera_profile::SetColorMatrix1(const dng_matrix_3by3& m) {
  fColorMatrix1 = normalized_color_matrix(m);
  fHasColorMatrix1 = true;
}

void dng_camera_profile::SetColorMatrix2(const dng_matrix_3by3& m) {
  fColorMatrix2 = normalized_color_matrix(m);
  fHasColorMatrix2 = true;
}

void dng_camera_profile::SetCameraCalibration1(const dng_matrix_3by3& m) {
  fCameraCalibration1 = rounded(m);
}

void dng_camera_profile::SetCameraCalibration2(const dng_matrix_3by3& m) {
  fCameraCalibration2 = rounded(m);
}

bool dng_camera_profile::HasTwoCalibrations() const {
  const double t1 = IlluminantToTemperature(fCalibrationIlluminant1);
  const double t2 = IlluminantToTemperature(fCalibrationIlluminant2);
  return fHasColorMatrix2 && t1 > 0 && t2 > 0 && t1 != t2;
}

bool dng_camera_profile::IsValid(uint32_t channels) const {
  if (channels != 3 || !fHasColorMatrix1 || !fColorMatrix1.IsFinite() ||
      !fCameraCalibration1.IsFinite())
    return false;
  return !HasTwoCalibrations() || (fColorMatrix2.IsFinite() && fCameraCalibration2.IsFinite());
}

double IlluminantToTemperature(uint32_t light) {
  // Fluorescent classes take the middle of their EXIF temperature ranges.
  switch (light) {
    case 17:  // standard light A
    case 3:   // tungsten
      return 2850.0;
    case 24:  // ISO studio tungsten
      return 3200.0;
    case 23:  // D50
      return 5000.0;
    case 1:   // daylight
    case 4:   // flash
    case 9:   // fine weather
    case 18:  // standard light B
    case 20:  // D55
      return 5500.0;
    case 10:  // cloudy
    case 19:  // standard light C
    case 21:  // D65
      return 6500.0;
    case 11:  // shade
    case 22:  // D75
      return 7500.0;
    case 12:  // daylight fluorescent
      return (5700.0 + 7100.0) * 0.5;
    case 13:  // day white fluorescent
      return (4600.0 + 5500.0) * 0.5;
    case 2:   // fluorescent
    case 14:  // cool white fluorescent
      return (3800.0 + 4500.0) * 0.5;
    case 15:  // white fluorescent
      return (3250.0 + 3800.0) * 0.5;
    case 16:  // warm white fluorescent
      return (2600.0 + 3250.0) * 0.5;
    default:
      return 0.0;
  }
}
