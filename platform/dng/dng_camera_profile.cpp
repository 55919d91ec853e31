/*
 * Fills a camera profile either from parsed tags or through its setters, and works out how much
 * each of its two calibrations counts at a given white. The matrix setters round to four decimal
 * places, and the colour matrix setters first rescale; Parse assigns colour and forward matrices
 * as read and sends just the camera calibrations through their setters. Light-source codes become
 * temperatures, HasTwoCalibrations decides from them whether a blend is possible, and
 * CalibrationWeight1 turns a white into the share of calibration 1. The hue/saturation maps use
 * that same weight, so they shift between light sources in step with it.
 */
#include "platform/dng/dng_camera_profile.h"

#include <algorithm>
#include <cmath>

#include "platform/dng/dng_camera_profile_info.h"
#include "platform/dng/dng_errors.h"
#include "platform/dng/dng_temperature.h"
#include "platform/dng/dng_xy_coord.h"

namespace {

// RoundToFourPlaces throws on an entry that is too large or NaN, so a setter that calls this
// leaves its member and flag as they were.
dng_matrix_3by3 rounded(const dng_matrix_3by3& m) {
  dng_matrix_3by3 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = RoundToFourPlaces(m[i][j]);
  return r;
}

dng_matrix_3by3 normalized_color_matrix(dng_matrix_3by3 m) {
  // The product is the camera's response to the PCS white. If its largest component is 0.8, every
  // entry is multiplied by 1.25. A response that is not positive and finite gives no usable scale,
  // so the matrix is then just rounded.
  const double largest = (m * PCStoXYZ()).MaxEntry();
  if (largest > 0 && std::isfinite(largest)) m.Scale(1.0 / largest);
  return rounded(m);
}

// A table from its dimensions and three floats an entry; empty when they do not match.
dng_hue_sat_map table_from(const uint32_t dims[3], const std::vector<float>& data) {
  dng_hue_sat_map map;
  map.SetDivisions(dims[0], dims[1], dims[2]);
  // Three floats make one delta, so a map of 90 deltas needs exactly 270. Checking this before the
  // copy keeps the indexing below inside data.
  if (!map.IsValid() || data.size() != map.DeltasCount() * 3) return {};
  for (float v : data)
    if (!std::isfinite(v)) return {};
  // Floats are grouped by delta: delta 2 takes its hue shift, saturation scale and value scale
  // from floats 6, 7 and 8.
  for (size_t i = 0; i < map.Deltas().size(); ++i) {
    dng_hue_sat_map::HSBModify& delta = map.Deltas()[i];
    delta.fHueShift = data[3 * i];
    delta.fSatScale = data[3 * i + 1];
    delta.fValScale = data[3 * i + 2];
  }
  return map;
}

}  // namespace

// Starting from a default profile also clears the two read-from flags, so a caller has to set
// those after this call, not before.
void dng_camera_profile::Parse(const dng_camera_profile_info& info) {
  *this = dng_camera_profile();
  fCalibrationIlluminant1 = info.fCalibrationIlluminant1;
  fCalibrationIlluminant2 = info.fCalibrationIlluminant2;
  fHasColorMatrix1 = info.fHasColorMatrix1;
  fHasColorMatrix2 = info.fHasColorMatrix2;
  fColorMatrix1 = info.fColorMatrix1;
  fColorMatrix2 = info.fColorMatrix2;
  fHasForwardMatrix1 = info.fHasForwardMatrix1;
  fHasForwardMatrix2 = info.fHasForwardMatrix2;
  fForwardMatrix1 = info.fForwardMatrix1;
  fForwardMatrix2 = info.fForwardMatrix2;
  // When the signatures differ, both calibrations stay at the identity set by the reset above.
  if (info.fCameraCalibrationSignature == info.fProfileCalibrationSignature) {
    if (info.fHasCameraCalibration1) SetCameraCalibration1(info.fCameraCalibration1);
    if (info.fHasCameraCalibration2) SetCameraCalibration2(info.fCameraCalibration2);
  }
  fName = info.fProfileName;
  fCopyright = info.fProfileCopyright;
  fUniqueCameraModel = info.fUniqueCameraModel;
  fEmbedPolicy = info.fEmbedPolicy;
  fHueSatDeltas1 = table_from(info.fHueSatMapDims, info.fHueSatDeltas1);
  fHueSatDeltas2 = table_from(info.fHueSatMapDims, info.fHueSatDeltas2);
  fHueSatMapEncoding = info.fHueSatMapEncoding;
  fLookTable = table_from(info.fLookTableDims, info.fLookTableData);
  fLookTableEncoding = info.fLookTableEncoding;
  fToneCurve = info.fToneCurve;
  fBaselineExposureOffsetN = info.fBaselineExposureOffsetN;
  fBaselineExposureOffsetD = info.fBaselineExposureOffsetD;
  fDefaultBlackRender = info.fDefaultBlackRender;
}

void dng_camera_profile::SetForwardMatrix1(const dng_matrix_3by3& m) {
  fForwardMatrix1 = rounded(m);
  fHasForwardMatrix1 = true;
}

void dng_camera_profile::SetForwardMatrix2(const dng_matrix_3by3& m) {
  fForwardMatrix2 = rounded(m);
  fHasForwardMatrix2 = true;
}

double dng_camera_profile::CalibrationWeight1(const dng_xy_coord& white) const {
  if (!HasTwoCalibrations()) return 1.0;
  const double t = dng_temperature(white).Temperature();
  const double t1 = IlluminantToTemperature(fCalibrationIlluminant1);
  const double t2 = IlluminantToTemperature(fCalibrationIlluminant2);
  // Works whichever light source is the warmer, since numerator and denominator change sign
  // together. The divisor is not zero because HasTwoCalibrations requires different temperatures.
  // With 2850 K and 6500 K, a white of 4000 K gives about 0.49, where a blend linear in kelvin
  // would give 0.68.
  const double g = (1.0 / t - 1.0 / t2) / (1.0 / t1 - 1.0 / t2);
  return std::clamp(g, 0.0, 1.0);
}

dng_hue_sat_map dng_camera_profile::HueSatMapForWhite(const dng_xy_coord& white) const {
  // If neither map is valid this returns the second one, which is then the empty result.
  if (!fHueSatDeltas1.IsValid()) return fHueSatDeltas2;
  if (!fHueSatDeltas2.IsValid() || !HasTwoCalibrations()) return fHueSatDeltas1;
  return dng_hue_sat_map::Interpolate(fHueSatDeltas1, fHueSatDeltas2, CalibrationWeight1(white));
}

bool dng_camera_profile::HasValidToneCurve() const {
  // Four floats are two points; an odd count would leave an input without its output.
  if (fToneCurve.size() < 4 || fToneCurve.size() % 2 != 0) return false;
  for (size_t i = 0; i < fToneCurve.size(); ++i) {
    const float v = fToneCurve[i];
    if (!std::isfinite(v) || v < 0.0f || v > 1.0f) return false;
    // Even positions are inputs. In 0, 0, 0.5, 0.6, 0.5, 0.8 the input at position 4 equals the
    // one at position 2, so the curve is refused. Outputs may fall or repeat.
    if (i % 2 == 0 && i >= 2 && !(v > fToneCurve[i - 2])) return false;
  }
  return true;
}

double dng_camera_profile::BaselineExposureOffset() const {
  if (fBaselineExposureOffsetD == 0) return 0.0;
  return static_cast<double>(fBaselineExposureOffsetN) / fBaselineExposureOffsetD;
}

double RoundToFourPlaces(double x) {
  const double scaled = x * 10000.0;
  // Negative values are rounded through their magnitude, so 2.5 becomes 3 and -2.5 becomes -3; a
  // plain floor(x + 0.5) would turn -2.5 into -2.
  const double r = scaled < 0 ? -std::floor(-scaled + 0.5) : std::floor(scaled + 0.5);
  // Written as a negated range test so that NaN fails it too. It must come before the cast, which
  // is undefined for a value outside int32_t.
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
  // A code without a temperature yields 0 and so drops the profile back to calibration 1 alone.
  return fHasColorMatrix2 && t1 > 0 && t2 > 0 && t1 != t2;
}

bool dng_camera_profile::IsValid(uint32_t channels) const {
  if (channels != 3 || !fHasColorMatrix1 || !fColorMatrix1.IsFinite() ||
      !fCameraCalibration1.IsFinite())
    return false;
  // A second matrix with non-finite entries does no harm while it takes no part, so it is checked
  // just when both calibrations are used.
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
    // The midpoint here is 6400 K; the fluorescent cases after it give 5050, 4150, 3525 and 2925
    // K.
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
