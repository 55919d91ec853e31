/*
 * Converts between a camera's native colour and the profile connection space for a chosen white.
 * The constructor checks the profile and the analog balance, which the later calculations rely on.
 * NeutralToXY finds the white that a camera neutral stands for, and SetWhiteXY takes a white and
 * derives the camera white and the camera-to-PCS matrix from it. Both build on FindXYZtoCamera,
 * which blends the calibrations by the weight at that white. SetWhiteXY prefers the profile's
 * forward matrices and falls back to inverting the colour matrix.
 */
#include "platform/dng/dng_color_conversion.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/dng/dng_errors.h"
#include "platform/dng/dng_temperature.h"

namespace {

// Bounds the search in NeutralToXY, which therefore ends even if the estimates keep moving.
constexpr int kMaxNeutralPasses = 30;
constexpr double kNeutralConverged = 1e-7;
// Camera white components are kept above this so that their reciprocals stay finite.
constexpr double kMinCameraWhite = 0.001;

[[noreturn]] void throw_math(const char* message) {
  ThrowException(dng_error_matrix_math, message);
}

}  // namespace

dng_color_spec::dng_color_spec(uint32_t channels, const dng_vector_3& analogBalance,
                               const dng_camera_profile& profile)
    : fAnalogBalance(analogBalance), fProfile(profile) {
  if (!profile.IsValid(channels)) ThrowBadFormat("Camera profile has no usable colour matrix");
  // The negated comparison refuses NaN as well as zero and negative gains.
  if (!analogBalance.IsFinite() || !(analogBalance.MinEntry() > 0))
    ThrowBadFormat("Analog balance is not positive");
}

double dng_color_spec::CalibrationWeight1(const dng_xy_coord& white) const {
  return fProfile.CalibrationWeight1(white);
}

dng_matrix_3by3 dng_color_spec::FindCalibration(double weight1) const {
  dng_matrix_3by3 calibration = fProfile.CameraCalibration1();
  if (fProfile.HasTwoCalibrations())
    calibration = Interpolate(fProfile.CameraCalibration2(), fProfile.CameraCalibration1(), weight1);
  // With the diagonal on the left, each gain scales one row, that is one camera channel, after the
  // calibration has been applied.
  return dng_matrix_3by3::Diagonal(fAnalogBalance) * calibration;
}

dng_matrix_3by3 dng_color_spec::FindXYZtoCamera(const dng_xy_coord& white) const {
  const double g = CalibrationWeight1(white);
  dng_matrix_3by3 colorMatrix = fProfile.ColorMatrix1();
  if (fProfile.HasTwoCalibrations())
    colorMatrix = Interpolate(fProfile.ColorMatrix2(), fProfile.ColorMatrix1(), g);
  const dng_matrix_3by3 m = FindCalibration(g) * colorMatrix;
  // Both callers need a usable matrix: one inverts it and the other divides by the camera white it
  // yields.
  if (!m.IsFinite() || m.IsZero()) throw_math("Colour matrix is empty");
  return m;
}

std::optional<dng_matrix_3by3> dng_color_spec::ForwardCameraToPCS(
    const dng_xy_coord& white, const dng_vector_3& cameraWhite) const {
  if (!fProfile.HasForwardMatrix1() && !fProfile.HasForwardMatrix2()) return std::nullopt;
  const double g = CalibrationWeight1(white);
  // A lone forward matrix serves for every white. When both exist but the profile lacks two
  // calibrations, the first is used unblended.
  dng_matrix_3by3 forward =
      fProfile.HasForwardMatrix1() ? fProfile.ForwardMatrix1() : fProfile.ForwardMatrix2();
  if (fProfile.HasTwoCalibrations() && fProfile.HasForwardMatrix1() &&
      fProfile.HasForwardMatrix2())
    forward = Interpolate(fProfile.ForwardMatrix2(), fProfile.ForwardMatrix1(), g);
  // Scaled so that a balanced neutral lands exactly on the PCS white, whatever the stored
  // matrix's rounding; a matrix that cannot is ignored.
  const dng_vector_3 balancedWhite = forward * dng_vector_3{1, 1, 1};
  // Each component is a divisor just below, so all must be positive. An empty result here sends
  // SetWhiteXY to the colour matrix instead of failing.
  if (!balancedWhite.IsFinite() || !(balancedWhite.MinEntry() > 0)) return std::nullopt;
  const dng_vector_3 pcsWhite = PCStoXYZ();
  forward = dng_matrix_3by3::Diagonal({pcsWhite[0] / balancedWhite[0],
                                       pcsWhite[1] / balancedWhite[1],
                                       pcsWhite[2] / balancedWhite[2]}) *
            forward;
  const dng_matrix_3by3 uncalibrate = Invert(FindCalibration(g));
  const dng_vector_3 referenceNeutral = uncalibrate * cameraWhite;
  if (!referenceNeutral.IsFinite() || !(referenceNeutral.MinEntry() > 0)) return std::nullopt;
  const dng_vector_3 balance{1 / referenceNeutral[0], 1 / referenceNeutral[1],
                             1 / referenceNeutral[2]};
  // Read from right to left: the camera white loses its calibration and becomes referenceNeutral,
  // balance turns that into 1, 1, 1, and forward takes this to the PCS white.
  const dng_matrix_3by3 cameraToPCS = forward * dng_matrix_3by3::Diagonal(balance) * uncalibrate;
  if (!cameraToPCS.IsFinite()) return std::nullopt;
  return cameraToPCS;
}

// The matrix needed to convert the neutral depends on the white being sought, so the search starts
// at D50 and feeds each estimate back in. With a single calibration the matrix is the same each
// time, so the second pass repeats the first estimate and returns.
dng_xy_coord dng_color_spec::NeutralToXY(const dng_vector_3& neutral) const {
  if (!neutral.IsFinite() || !(neutral.MinEntry() > 0)) throw_math("Neutral is not positive");
  dng_xy_coord last = D50_xy_coord();
  for (int pass = 0; pass < kMaxNeutralPasses; ++pass) {
    dng_xy_coord next = XYZtoXY(Invert(FindXYZtoCamera(last)) * neutral);
    if (!next.IsValid()) throw_math("Neutral has no white point");
    if (std::fabs(next.x - last.x) + std::fabs(next.y - last.y) < kNeutralConverged) return next;
    // Near the end a slow oscillation between two points settles on their middle.
    if (pass == kMaxNeutralPasses - 1) {
      next.x = (last.x + next.x) * 0.5;
      next.y = (last.y + next.y) * 0.5;
    }
    last = next;
  }
  return last;
}

void dng_color_spec::SetWhiteXY(const dng_xy_coord& white) {
  if (!white.IsValid()) throw_math("White point is not a chromaticity");
  const dng_matrix_3by3 xyzToCamera = FindXYZtoCamera(white);
  dng_vector_3 cameraWhite = xyzToCamera * XYtoXYZ(white);
  const double largest = cameraWhite.MaxEntry();
  if (!(largest > 0) || !std::isfinite(largest)) throw_math("White gives no camera colour");
  // A response of 0.5, 1.25, 0.75 becomes 0.4, 1, 0.6. A zero or negative component is raised to
  // the minimum.
  for (int i = 0; i < 3; ++i)
    cameraWhite[i] = std::clamp(cameraWhite[i] / largest, kMinCameraWhite, 1.0);

  // With forward matrices the camera's colour is balanced first and then mapped; without,
  // the colour matrix is inverted and adapted to the PCS white.
  dng_matrix_3by3 cameraToPCS;
  if (std::optional<dng_matrix_3by3> forward = ForwardCameraToPCS(white, cameraWhite)) {
    cameraToPCS = *forward;
  } else {
    // The right-hand factor acts first: it adapts a PCS colour to the scene white, and the colour
    // matrix then takes it to the camera.
    dng_matrix_3by3 pcsToCamera = xyzToCamera * MapWhiteMatrix(PCStoXY(), white);
    const double scale = (pcsToCamera * PCStoXYZ()).MaxEntry();
    if (!(scale > 0) || !std::isfinite(scale)) throw_math("White gives no camera colour");
    // The PCS white now gives a largest camera value of 1, the same scale as cameraWhite, so the
    // inverse maps the one back to the other.
    pcsToCamera.Scale(1.0 / scale);
    cameraToPCS = Invert(pcsToCamera);
    if (!cameraToPCS.IsFinite()) throw_math("Colour matrix is not invertible");
  }

  // Stored last, after the checks that can throw, so a rejected white leaves the previous white
  // and its matrix together.
  fWhiteXY = white;
  fCameraWhite = cameraWhite;
  fCameraToPCS = cameraToPCS;
}
