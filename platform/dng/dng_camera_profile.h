#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dng/dng_hue_sat_map.h"
#include "platform/dng/dng_matrix.h"
#include "platform/dng/dng_xy_coord.h"

class dng_camera_profile_info;

// DNG ProfileEmbedPolicy values.
enum : uint32_t {
  pepAllowCopying = 0,
  pepEmbedIfUsed = 1,
  pepEmbedNever = 2,
  pepNoRestrictions = 3,
};

// Encodings of the value axis of hue/saturation maps and look tables.
enum : uint32_t {
  encoding_Linear = 0,
  encoding_sRGB = 1,
};

// DefaultBlackRender values.
enum : uint32_t {
  defaultBlackRender_Auto = 0,
  defaultBlackRender_None = 1,
};

// The colour description of a camera: up to two calibrations, each a light source with the
// XYZ-to-camera colour matrix measured under it and an optional per-unit camera calibration;
// as a DNG camera profile also forward matrices, hue/saturation maps for both calibrations, a
// look table, a tone curve, a name and the rules for copying it.
class dng_camera_profile {
 public:
  // ----- what a DNG camera profile adds
  // Replaces the profile with what `info` read; the matrices and tables are taken as stored,
  // and its camera calibrations when their signatures agree (to four places; an entry too
  // large throws dng_error_overflow).
  void Parse(const dng_camera_profile_info& info);

  const std::string& Name() const { return fName; }
  void SetName(const std::string& name) { fName = name; }
  const std::string& Copyright() const { return fCopyright; }
  void SetCopyright(const std::string& copyright) { fCopyright = copyright; }
  const std::string& UniqueCameraModelRestriction() const { return fUniqueCameraModel; }
  void SetUniqueCameraModelRestriction(const std::string& model) { fUniqueCameraModel = model; }
  uint32_t EmbedPolicy() const { return fEmbedPolicy; }
  void SetEmbedPolicy(uint32_t policy) { fEmbedPolicy = policy; }

  bool HasForwardMatrix1() const { return fHasForwardMatrix1; }
  bool HasForwardMatrix2() const { return fHasForwardMatrix2; }
  const dng_matrix_3by3& ForwardMatrix1() const { return fForwardMatrix1; }
  const dng_matrix_3by3& ForwardMatrix2() const { return fForwardMatrix2; }
  void SetForwardMatrix1(const dng_matrix_3by3& m);
  void SetForwardMatrix2(const dng_matrix_3by3& m);

  const dng_hue_sat_map& HueSatDeltas1() const { return fHueSatDeltas1; }
  const dng_hue_sat_map& HueSatDeltas2() const { return fHueSatDeltas2; }
  void SetHueSatDeltas1(const dng_hue_sat_map& map) { fHueSatDeltas1 = map; }
  void SetHueSatDeltas2(const dng_hue_sat_map& map) { fHueSatDeltas2 = map; }
  uint32_t HueSatMapEncoding() const { return fHueSatMapEncoding; }
  void SetHueSatMapEncoding(uint32_t encoding) { fHueSatMapEncoding = encoding; }
  // The map for a white: the two calibrations' maps weighted as the colour matrices are, or
  // the one map there is; an empty map when there is none.
  dng_hue_sat_map HueSatMapForWhite(const dng_xy_coord& white) const;

  const dng_hue_sat_map& LookTable() const { return fLookTable; }
  void SetLookTable(const dng_hue_sat_map& table) { fLookTable = table; }
  uint32_t LookTableEncoding() const { return fLookTableEncoding; }
  void SetLookTableEncoding(uint32_t encoding) { fLookTableEncoding = encoding; }

  // Input, output pairs.
  const std::vector<float>& ToneCurve() const { return fToneCurve; }
  void SetToneCurve(const std::vector<float>& curve) { fToneCurve = curve; }
  // At least two points, every coordinate finite and within 0..1, inputs strictly increasing.
  bool HasValidToneCurve() const;

  int32_t BaselineExposureOffsetN() const { return fBaselineExposureOffsetN; }
  int32_t BaselineExposureOffsetD() const { return fBaselineExposureOffsetD; }
  void SetBaselineExposureOffset(int32_t n, int32_t d) {
    fBaselineExposureOffsetN = n;
    fBaselineExposureOffsetD = d;
  }
  // Stops; 0 when the denominator is 0.
  double BaselineExposureOffset() const;
  uint32_t DefaultBlackRender() const { return fDefaultBlackRender; }
  void SetDefaultBlackRender(uint32_t value) { fDefaultBlackRender = value; }

  bool WasReadFromDNG() const { return fWasReadFromDNG; }
  bool WasReadFromDisk() const { return fWasReadFromDisk; }
  void SetWasReadFromDNG() { fWasReadFromDNG = true; }
  void SetWasReadFromDisk() { fWasReadFromDisk = true; }

  // The weight of calibration 1 at a white: 1 at or beyond its light source's temperature,
  // 0 at or beyond the other's, linear in reciprocal temperature between; 1 without two
  // calibrations.
  double CalibrationWeight1(const dng_xy_coord& white) const;

  // ----- the colour matrices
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

  bool operator==(const dng_camera_profile&) const = default;

 private:
  uint32_t fCalibrationIlluminant1 = 0;
  uint32_t fCalibrationIlluminant2 = 0;
  bool fHasColorMatrix1 = false;
  bool fHasColorMatrix2 = false;
  dng_matrix_3by3 fColorMatrix1;
  dng_matrix_3by3 fColorMatrix2;
  dng_matrix_3by3 fCameraCalibration1 = dng_matrix_3by3::Identity();
  dng_matrix_3by3 fCameraCalibration2 = dng_matrix_3by3::Identity();

  std::string fName;
  std::string fCopyright;
  std::string fUniqueCameraModel;
  uint32_t fEmbedPolicy = pepAllowCopying;
  bool fHasForwardMatrix1 = false;
  bool fHasForwardMatrix2 = false;
  dng_matrix_3by3 fForwardMatrix1;
  dng_matrix_3by3 fForwardMatrix2;
  dng_hue_sat_map fHueSatDeltas1;
  dng_hue_sat_map fHueSatDeltas2;
  uint32_t fHueSatMapEncoding = encoding_Linear;
  dng_hue_sat_map fLookTable;
  uint32_t fLookTableEncoding = encoding_Linear;
  std::vector<float> fToneCurve;
  int32_t fBaselineExposureOffsetN = 0;
  int32_t fBaselineExposureOffsetD = 0;
  uint32_t fDefaultBlackRender = defaultBlackRender_Auto;
  bool fWasReadFromDNG = false;
  bool fWasReadFromDisk = false;
};

// The correlated colour temperature (kelvin) of an EXIF light-source code; 0 for codes
// without one (unknown, other).
double IlluminantToTemperature(uint32_t light);

// x * 10000 rounded half away from zero, over 10000; throws "Overflow in Round_int32" when
// x * 10000 does not fit a signed 32-bit integer.
double RoundToFourPlaces(double x);
