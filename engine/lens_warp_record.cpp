/*
 * Builds the distortion record for one image, either from the camera's warp data or from a lens
 * profile, and can refit it to carry colour displacement alone. Both builders settle the frame
 * size and centre first, then the focal length, and last which planes share coefficients. That
 * last step leaves red, green and blue all filled for one-plane data, so a caller may scale red
 * and blue or refit them afterwards. The refit works on a finished record and expects those three
 * planes in place.
 */
#include "engine/lens_warp_record.h"

#include <strings.h>
#include <cmath>
#include <cstring>

#include "rawdecoder/makernotes/linear_solvers.h"

namespace {

constexpr int kRed = 0, kGreen = 1, kBlue = 2;
// The refit samples the polynomials at r = k / 20, k = 1 .. 20.
constexpr int kRefitSamples = 20;

// A zero denominator gives 0, which the builders below take as an unknown focal length.
double ratioOrZero(const uint32_t (&r)[2]) {
  return r[1] == 0 ? 0.0 : static_cast<double>(r[0]) / r[1];
}

// A centre given as fractions of the raw frame, as fractions of the trimmed image; the
// fraction itself when the trims leave nothing.
double trimmedFraction(double fraction, int32_t length, int32_t before, int32_t after) {
  // A length of 6000 with 200 trimmed before and none after moves a centre of 0.5 to (3000 - 200)
  // / 5800, about 0.483. The centre is cut to a whole pixel before the trim is taken off.
  const double inside = static_cast<double>(length) - before - after;
  if (!(inside > 0)) return fraction;
  return (std::trunc(length * fraction) - before) / inside;
}

// Reads the record's raw-frame centre and writes the image centre, so the former must be filled
// before the call.
void setTrimmedCentre(_LCP_DistortParams& record, const _QVImageInfo& info) {
  record.imageCenter[0] = trimmedFraction(record.center[0], info.geometry.raw_width,
                                           info.geometry.left_trim, info.geometry.right_trim);
  record.imageCenter[1] = trimmedFraction(record.center[1], info.geometry.raw_height,
                                           info.geometry.top_trim, info.geometry.bottom_trim);
}

// Radial and tangential terms move together; copying only one would leave the plane with a warp
// mixed from two.
void copyPlane(_LCP_DistortParams& record, int from, int to) {
  std::memcpy(record.radial[to], record.radial[from], sizeof record.radial[to]);
  std::memcpy(record.tangential[to], record.tangential[from], sizeof record.tangential[to]);
}

// Evaluates c0 r + c1 r^3 + c2 r^5 + c3 r^7, the same odd powers, in the same order, that the
// refit solves for.
double radialPolynomial(const double (&c)[4], double r) {
  const double r2 = r * r;
  return r * (c[0] + r2 * (c[1] + r2 * (c[2] + r2 * c[3])));
}

}  // namespace

_LCP_DistortParams cameraWarpRecord(const _DNG_WarpData& data, const WarpRecordContext& context) {
  const _QVImageInfo& info = *context.info;
  _LCP_DistortParams record{};
  record.planes = data.plane_count;
  record.model = data.warp_model;
  record.rawProfile = true;
  std::memcpy(record.radial, data.radial_coefficients, sizeof record.radial);
  std::memcpy(record.tangential, data.tangential_coefficients, sizeof record.tangential);
  std::memcpy(record.center, data.optical_center, sizeof record.center);
  // Data that apply after the trim get the middle of the image as centre; otherwise the copied
  // optical centre is converted from the raw frame.
  if (info.dng.dng_warp_data_post_trim) {
    record.imageCenter[0] = record.imageCenter[1] = 0.5;
  } else {
    setTrimmedCentre(record, info);
  }
  // Fuji's final picture may be larger than the decoded one; the data describe the picture.
  const bool fujiFinal =
      strncasecmp(info.metadata.make, "FUJI", 4) == 0 && info.fuji.fuji_final_img_width > 0 &&
      info.fuji.fuji_final_img_height > 0 &&
      (static_cast<uint64_t>(info.fuji.fuji_final_img_width) > context.sourceWidth ||
       static_cast<uint64_t>(info.fuji.fuji_final_img_height) > context.sourceHeight);
  if (fujiFinal) {
    record.imageWidth = info.fuji.fuji_final_img_width;
    record.imageLength = info.fuji.fuji_final_img_height;
  } else if (!info.dng.dng_warp_data_post_trim) {
    record.imageWidth = info.geometry.raw_width;
    record.imageLength = info.geometry.raw_height;
  } else {
    record.imageWidth = static_cast<double>(context.sourceWidth);
    record.imageLength = static_cast<double>(context.sourceHeight);
  }
  // A focal length of 50 with a 35 mm equivalent of 75 gives a format factor of 1.5. Without a
  // real focal length the equivalent stands in for it, and the factor stays 1 so that it is not
  // counted twice.
  const double focal = ratioOrZero(info.metadata.focal_length);
  if (focal > 0.0) {
    record.focalLength = focal;
    record.sensorFormatFactor =
        info.metadata.focal_length35mm != 0 ? info.metadata.focal_length35mm / focal : 1.0;
  } else {
    record.focalLength = info.metadata.focal_length35mm != 0 ? info.metadata.focal_length35mm
                                                             : kFullFrameFocalLength;
    record.sensorFormatFactor = 1.0;
  }
  record.focalLengthXY[0] = record.focalLengthXY[1] = -1.0;
  // One plane serves all three colours. With three planes, green replaces red and blue when colour
  // is not to be corrected, and also when separate scales are active, since the caller multiplies
  // those in and they would otherwise add to the data's own colour shift.
  if (record.planes == 1) {
    copyPlane(record, kRed, kGreen);
    copyPlane(record, kRed, kBlue);
  } else if (record.planes == 3 &&
             (context.monochrome || !context.applyTCA || context.scales.active())) {
    copyPlane(record, kGreen, kRed);
    copyPlane(record, kGreen, kBlue);
  }
  return record;
}

_LCP_DistortParams profileWarpRecord(const _LCP_DistortParams& profile,
                                       const WarpRecordContext& context) {
  const _QVImageInfo& info = *context.info;
  _LCP_DistortParams record = profile;
  // A raw profile is described on the untrimmed frame, so its size and centre come from the raw
  // geometry; any other profile's centre already fits the source image.
  if (record.rawProfile) {
    record.imageWidth = info.geometry.raw_width;
    record.imageLength = info.geometry.raw_height;
    setTrimmedCentre(record, info);
  } else {
    record.imageWidth = static_cast<double>(context.sourceWidth);
    record.imageLength = static_cast<double>(context.sourceHeight);
    std::memcpy(record.imageCenter, record.center, sizeof record.imageCenter);
  }
  record.imageFocalLength = ratioOrZero(info.metadata.focal_length);
  // The stored factor wins over the one derived from the 35 mm equivalent. The test for a nonzero
  // focal length guards the division, and 1 remains when neither is known.
  if (info.metadata.sensorFormatFactor != 0.0f)
    record.imageSensorFormatFactor = info.metadata.sensorFormatFactor;
  else if (info.metadata.focal_length35mm != 0 && record.imageFocalLength != 0.0)
    record.imageSensorFormatFactor = info.metadata.focal_length35mm / record.imageFocalLength;
  else
    record.imageSensorFormatFactor = 1.0;
  if (record.planes == 1) {
    copyPlane(record, kRed, kGreen);
    copyPlane(record, kRed, kBlue);
  } else if (record.planes == 3 && (!context.applyTCA || context.scales.active())) {
    copyPlane(record, kGreen, kRed);
    copyPlane(record, kGreen, kBlue);
  }
  return record;
}

// Fits each colour by least squares, summing the normal equations over the samples. The matrix
// depends only on the radii, so red and blue share it and differ in the right-hand side.
bool refitTcaWithoutDistortion(_LCP_DistortParams& record) {
  double normal[4][4] = {};
  double red[4] = {}, blue[4] = {};
  for (int k = 1; k <= kRefitSamples; ++k) {
    const double r = static_cast<double>(k) / kRefitSamples;
    const double terms[4] = {r, r * r * r, std::pow(r, 5), std::pow(r, 7)};
    const double green = radialPolynomial(record.radial[kGreen], r);
    // The target is the identity plus the colour's offset from green: at r = 1, red 1.002 and
    // green 1.001 give 1.001. Where red equals green the target is r itself, so the fit tends to
    // no displacement.
    const double redTarget = r + radialPolynomial(record.radial[kRed], r) - green;
    const double blueTarget = r + radialPolynomial(record.radial[kBlue], r) - green;
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) normal[i][j] += terms[i] * terms[j];
      red[i] += terms[i] * redTarget;
      blue[i] += terms[i] * blueTarget;
    }
  }
  double redFit[4], blueFit[4];
  // Both solutions must exist before anything is written; storing red first could leave a
  // half-changed record when blue fails.
  if (!solve_4x4_system(normal, red, redFit) || !solve_4x4_system(normal, blue, blueFit))
    return false;
  std::memcpy(record.radial[kRed], redFit, sizeof redFit);
  std::memcpy(record.radial[kBlue], blueFit, sizeof blueFit);
  record.radial[kGreen][0] = 1.0;
  record.radial[kGreen][1] = record.radial[kGreen][2] = record.radial[kGreen][3] = 0.0;
  return true;
}

bool solve_4x4_system(const double (&a)[4][4], const double (&b)[4], double (&x)[4]) {
  return solve_linear_system(4, &a[0][0], b, x);
}
