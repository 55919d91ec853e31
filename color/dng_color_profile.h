#pragma once

#include <cstdint>

#include "platform/dng/dng_camera_profile.h"
#include "platform/dng/dng_matrix.h"

// A camera's DNG colour data (calibration light sources, colour matrices, camera calibrations
// and analog balance) answering white-balance questions. Each question builds its own colour
// specification; none is cached.
//
// Red, green and blue arguments and answers are camera-neutral colours (the reciprocals of
// white-balance multipliers). Toolkit errors stop here: a setter that cannot take its values
// and a question that cannot be answered (no usable colour matrix 1, a singular or empty
// matrix, a neutral that is not positive) return false and leave the outputs untouched.
class QV_DNGColorProfile {
 public:
  void setCalibrationIlluminant1(uint32_t light) { dng_profile.SetCalibrationIlluminant1(light); }
  void setCalibrationIlluminant2(uint32_t light) { dng_profile.SetCalibrationIlluminant2(light); }
  bool setColorMatrix1(const double m[3][3]);
  bool setColorMatrix2(const double m[3][3]);
  bool setCameraCalibration1(const double m[3][3]);
  bool setCameraCalibration2(const double m[3][3]);
  void setAnalogBalanceRed(double red, double green, double blue) {
    analog_balance = {red, green, blue};
  }

  bool getWhiteXYForRed(double red, double green, double blue, double* x, double* y) const;
  bool getTempAndTintForRed(double red, double green, double blue, double* temperature,
                            double* tint) const;
  bool getWhiteRGBFor_x(double x, double y, double* red, double* green, double* blue) const;
  bool getWhiteRGBForTemp(double temperature, double tint, double* red, double* green,
                          double* blue) const;
  // Camera RGB to XYZ D50, and to linear RIMM RGB, for the white of the neutral.
  bool getCameraToPCS(double m[3][3], double red, double green, double blue) const;
  bool getCameraToRIMM(double m[3][3], double red, double green, double blue) const;

 private:
  dng_vector_3 analog_balance{1, 1, 1};
  dng_camera_profile dng_profile;
};
