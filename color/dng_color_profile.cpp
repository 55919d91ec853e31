/*
 * Answers white-balance and colour-matrix questions from one toolkit profile and an analog
 * balance. Each question builds a fresh dng_color_spec from those two, so what the setters stored
 * counts from the next question on. Questions about a camera-neutral colour first solve for its
 * white point, and the matrix ones then set that white before they read the result. Toolkit work
 * runs inside toolkit(), which turns a raised error into false.
 */
#include "color/dng_color_profile.h"

#include <new>

#include "platform/dng/dng_color_conversion.h"
#include "platform/dng/dng_color_space.h"
#include "platform/dng/dng_errors.h"
#include "platform/dng/dng_temperature.h"

namespace {

dng_matrix_3by3 toMatrix(const double m[3][3]) {
  dng_matrix_3by3 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = m[i][j];
  return r;
}

void copyMatrix(const dng_matrix_3by3& from, double to[3][3]) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) to[i][j] = from[i][j];
}

// Runs a toolkit step; false when it raised an error.
template <class Step>
bool toolkit(Step&& step) {
  // Exceptions of other kinds pass through to the caller.
  try {
    step();
    return true;
  } catch (const dng_exception&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace

bool QV_DNGColorProfile::setColorMatrix1(const double m[3][3]) {
  return toolkit([&] { dng_profile.SetColorMatrix1(toMatrix(m)); });
}

bool QV_DNGColorProfile::setColorMatrix2(const double m[3][3]) {
  return toolkit([&] { dng_profile.SetColorMatrix2(toMatrix(m)); });
}

bool QV_DNGColorProfile::setCameraCalibration1(const double m[3][3]) {
  return toolkit([&] { dng_profile.SetCameraCalibration1(toMatrix(m)); });
}

bool QV_DNGColorProfile::setCameraCalibration2(const double m[3][3]) {
  return toolkit([&] { dng_profile.SetCameraCalibration2(toMatrix(m)); });
}

bool QV_DNGColorProfile::getWhiteXYForRed(double red, double green, double blue, double* x,
                                          double* y) const {
  return toolkit([&] {
    const dng_color_spec spec(3, analog_balance, dng_profile);
    // Both coordinates are written after the solving, so an error there leaves x and y as they
    // were.
    const dng_xy_coord white = spec.NeutralToXY({red, green, blue});
    *x = white.x;
    *y = white.y;
  });
}

bool QV_DNGColorProfile::getTempAndTintForRed(double red, double green, double blue,
                                              double* temperature, double* tint) const {
  return toolkit([&] {
    const dng_color_spec spec(3, analog_balance, dng_profile);
    const dng_temperature white(spec.NeutralToXY({red, green, blue}));
    *temperature = white.Temperature();
    *tint = white.Tint();
  });
}

bool QV_DNGColorProfile::getWhiteRGBFor_x(double x, double y, double* red, double* green,
                                          double* blue) const {
  return toolkit([&] {
    dng_color_spec spec(3, analog_balance, dng_profile);
    // The camera white is computed by this call, so it has to come before the reads below.
    spec.SetWhiteXY({x, y});
    *red = spec.CameraWhite()[0];
    *green = spec.CameraWhite()[1];
    *blue = spec.CameraWhite()[2];
  });
}

bool QV_DNGColorProfile::getWhiteRGBForTemp(double temperature, double tint, double* red,
                                            double* green, double* blue) const {
  dng_xy_coord white;
  // Converting to a chromaticity and finding the camera white are two guarded steps; when the
  // first fails, the second is not tried and the outputs stay as they were.
  if (!toolkit([&] { white = dng_temperature(temperature, tint).Get_xy_coord(); })) return false;
  return getWhiteRGBFor_x(white.x, white.y, red, green, blue);
}

bool QV_DNGColorProfile::getCameraToPCS(double m[3][3], double red, double green,
                                        double blue) const {
  return toolkit([&] {
    dng_color_spec spec(3, analog_balance, dng_profile);
    // The camera-to-PCS matrix depends on the white point, so the neutral is solved and set first.
    spec.SetWhiteXY(spec.NeutralToXY({red, green, blue}));
    copyMatrix(spec.CameraToPCS(), m);
  });
}

bool QV_DNGColorProfile::getCameraToRIMM(double m[3][3], double red, double green,
                                         double blue) const {
  return toolkit([&] {
    dng_color_spec spec(3, analog_balance, dng_profile);
    spec.SetWhiteXY(spec.NeutralToXY({red, green, blue}));
    // The product applies right to left: camera to PCS for this white, then PCS to ProPhoto RGB,
    // which shares its primaries with RIMM. It is complete before the copy starts, so an error
    // leaves m as it was.
    copyMatrix(dng_space_ProPhoto::Get().MatrixFromPCS() * spec.CameraToPCS(), m);
  });
}
