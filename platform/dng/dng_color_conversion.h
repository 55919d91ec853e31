#pragma once

#include <cstdint>
#include <optional>

#include "platform/dng/dng_camera_profile.h"
#include "platform/dng/dng_xy_coord.h"

// A camera's colour, for one white balance: XYZ to camera is analog balance x camera
// calibration x colour matrix, each calibration pair interpolated by inverse correlated
// colour temperature between the two calibration light sources. Camera to PCS comes from the
// forward matrices when the profile has them. Every question throws a
// dng_exception (dng_error_matrix_math) when the matrices or the white cannot give a
// finite answer.
class dng_color_spec {
 public:
  // Throws dng_error_bad_format when the profile is not valid for `channels` colours.
  dng_color_spec(uint32_t channels, const dng_vector_3& analogBalance,
                 const dng_camera_profile& profile);

  // The white point of a camera-neutral colour, found by iteration from D50.
  dng_xy_coord NeutralToXY(const dng_vector_3& neutral) const;

  // Sets the white balance; CameraWhite and CameraToPCS follow it.
  void SetWhiteXY(const dng_xy_coord& white);
  const dng_xy_coord& WhiteXY() const { return fWhiteXY; }
  // The camera-neutral colour of the white, largest component 1.
  const dng_vector_3& CameraWhite() const { return fCameraWhite; }
  // Camera RGB to XYZ D50: the forward matrix after balancing the camera white, or else
  // the inverted colour matrix Bradford-adapted from the white. Maps CameraWhite to the PCS
  // white.
  const dng_matrix_3by3& CameraToPCS() const { return fCameraToPCS; }

  // The weight of calibration 1 at a white: 1 at or beyond its light source's temperature,
  // 0 at or beyond the other's, linear in reciprocal temperature between.
  double CalibrationWeight1(const dng_xy_coord& white) const;
  dng_matrix_3by3 FindXYZtoCamera(const dng_xy_coord& white) const;

 private:
  // Analog balance x camera calibration, at calibration 1's weight.
  dng_matrix_3by3 FindCalibration(double weight1) const;
  // Camera to PCS from the forward matrices; none without a usable one.
  std::optional<dng_matrix_3by3> ForwardCameraToPCS(const dng_xy_coord& white,
                                                    const dng_vector_3& cameraWhite) const;

  dng_vector_3 fAnalogBalance;
  dng_camera_profile fProfile;
  dng_xy_coord fWhiteXY;
  dng_vector_3 fCameraWhite;
  dng_matrix_3by3 fCameraToPCS;
};
