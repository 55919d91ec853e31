#pragma once

#include <cstdint>

#include "platform/dng/dng_matrix.h"

// The colour description of a camera: up to two calibrations, each a light source with the
// XYZ-to-camera colour matrix measured under it and an optional per-unit camera calibration.
class dng_camera_profile {
 public:
  void SetCalibrationIlluminant1(uint32_t light) { fCalibrationIlluminant1 = light; }
  void SetCalibrationIlluminant2(uint32_t light) { fCalibrationIlluminant2 = light; }
  uint32_t CalibrationIlluminant1() const { return fCalibrationIlluminant1; }
  uint32_t CalibrationIlluminant2() const { return fCalibrationIlluminant2; }

  // Colour matrices are scaled so that the PCS white gives a largest camera value of 1, then
  // kept to four decimal places; calibrations are kept to four decimal places. An entry too
  // large for that throws dng_error_overflow.
  void SetColorMatrix1(const dng_matrix_3by3& m);
  void SetColorMatrix2(const dng_matrix_3by3& m);
  void SetCameraCalibration1(const dng_matrix_3by3& m);
  void SetCameraCalibration2(const dng_matrix_3by3& m);

  bool HasColorMatrix1() const { return fHasColorMatrix1; }
  bool HasColorMatrix2() const { return fHasColorMatrix2; }
  const dng_matrix_3by3& ColorMatrix1() const { return fColorMatrix1; }
  const dng_matrix_3by3& ColorMatrix2() const { return fColorMatrix2; }
  // The identity when none was set.
  const dng_matrix_3by3& CameraCalibration1() const { return fCameraCalibration1; }
  const dng_matrix_3by3& CameraCalibration2() const { return fCameraCalibration2; }

  // Usable for `channels` colours: only three are supported, and colour matrix 1 must be set
  // (matrix 2 too when it is to be used) with finite entries.
  bool IsValid(uint32_t channels) const;
  // Both calibrations take part: two colour matrices under two light sources of known and
  // different temperatures.
  bool HasTwoCalibrations() const;

 private:
  uint32_t fCalibrationIlluminant1 = 0;
  uint32_t fCalibrationIlluminant2 = 0;
  bool fHasColorMatrix1 = false;
  bool fHasColorMatrix2 = false;
  dng_matrix_3by3 fColorMatrix1;
  dng_matrix_3by3 fColorMatrix2;
  dng_matrix_3by3 fCameraCalibration1 = dng_matrix_3by3::Identity();
  dng_matrix_3by3 fCameraCalibration2 = dng_matrix_3by3::Identity();
};

// The correlated colour temperature (kelvin) of an EXIF light-source code; 0 for codes
// without one (unknown, other).
double IlluminantToTemperature(uint32_t light);

// x * 10000 rounded half away from zero, over 10000; throws "Overflow in Round_int32" when
// x * 10000 does not fit a signed 32-bit integer.
double RoundToFourPlaces(double x);
