/*
 * Builds the warp parameters for three corrections: lateral colour, profile or camera distortion,
 * and the user's manual amount. Each public function enters through guarded, which checks the
 * buffers and runs the set-up under lens_guarded. The set-up fills one row of coefficients per
 * colour plane, chooses the normalising radii and, except for lateral colour and camera data,
 * multiplies in a fitted scale. run_unless_nop then either reports that there is nothing to do or
 * starts the warp.
 */
#include "lens/lens_warp.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "lens/lens_results.h"
#include "lens/warp_filter.h"
#include "lens/warp_fit.h"
#include "lens/warp_params.h"
#include "lens/warp_run.h"

namespace {

// Unset terms start at zero, and the set-up code relies on this by writing only the ones it needs.
struct WarpRows {
  dng_vector radial[3]{dng_vector(4), dng_vector(4), dng_vector(4)};
  dng_vector tangential[3]{dng_vector(2), dng_vector(2), dng_vector(2)};
};

// The radii that normalise a lens profile's coefficients: its focal length in units of the
// larger image dimension, widened when the image's sensor is smaller than the profile's.
dng_point_real64 focal_length_radii(const _LCP_DistortParams& p, double larger) {
  // A factor that is absent or not positive counts as 1, which also keeps the division below
  // defined.
  const double f = p.sensorFormatFactor > 0.0 ? p.sensorFormatFactor : 1.0;
  const double c = p.imageSensorFormatFactor > f ? p.imageSensorFormatFactor / f : 1.0;
  double fx = 1.0;
  if (p.focalLengthXY[0] > 0.0)
    fx = p.focalLengthXY[0];
  else if (f * p.focalLength / kFullFrameFocalLength > 0.0)
    fx = f * p.focalLength / kFullFrameFocalLength;
  const double fy = p.focalLengthXY[1] > 0.0 ? p.focalLengthXY[1] : fx;
  // Points take the vertical value first, hence fy before fx. For a larger side of 6000, a profile
  // factor of 1, an image factor of 1.5 and fx = 1, the horizontal radius is 9000.
  return {larger * c * fy, larger * c * fx};
}

// Focal-length radii, or (focalLengthXY x below 0) the farthest corner from the centre.
dng_point_real64 warp_radii(const _LCP_DistortParams& p, double width, double height, double cx,
                            double cy) {
  // Zero still selects the focal-length radii, where fx falls back to the focal length and then to
  // 1. Only a negative x asks for the corner: a 4000 x 3000 image centred at 0.5, 0.5 gives 2500.
  if (p.focalLengthXY[0] >= 0.0) return focal_length_radii(p, std::max(width, height));
  const double w = std::trunc(width);
  const double h = std::trunc(height);
  const double r = farthest_corner({cy * h, cx * w}, 0.0, 0.0, h, w);
  return {r, r};
}

LensResult run_unless_nop(const ImageBuffer& source, const ImageBuffer& destination,
                          std::unique_ptr<dng_warp_params> params, bool radialOnly,
                          const WarpRows& rows, const dng_point_real64& radii,
                          const std::atomic<int32_t>* cancel) {
  // The test must come before params is moved into the run. Models without tangential terms are
  // judged on their radial terms alone. When it holds, the destination is not written and the
  // source stays current.
  const bool nop = radialOnly ? params->IsRadNOPAll() : params->IsNOPAll();
  if (nop) return kLensNothingToDo;
  return run_lens_warp(source, destination, std::move(params), rows.radial, rows.tangential, radii,
                       cancel);
}

// The parameter set-up and fit may meet values the toolkit rejects (not finite, out of range).
template <typename Body>
LensResult guarded(const ImageBuffer& source, const ImageBuffer& destination, Body&& body) {
  // The parameter set-up sits inside the guard along with the run, so values rejected while
  // building or fitting are covered too.
  if (!lens_buffers_usable(source, destination)) return kLensFailed;
  return lens_guarded(body);
}

LensResult tca_warp(const ImageBuffer& source, const ImageBuffer& destination,
                    const std::atomic<int32_t>* cancel, double red, double blue) {
  if (!std::isfinite(red) || !std::isfinite(blue) || red <= 0.0 || blue <= 0.0) return kLensFailed;
  // No plane is enlarged: the largest scale becomes 1.
  const double m = std::max({1.0, red, blue});
  double green = 1.0;
  // Dividing all three by m keeps their ratios. Red 1.25 and blue 1 become red 1, green 0.8 and
  // blue 0.8; if neither exceeds 1, green stays 1.
  if (m > 1.0) {
    red /= m;
    green = 1.0 / m;
    blue /= m;
  }
  WarpRows rows;
  rows.radial[0][0] = red;
  rows.radial[1][0] = green;
  rows.radial[2][0] = blue;
  auto params =
      std::make_unique<qv_dng_warp_params_linear>(3, rows.radial, dng_point_real64{0.5, 0.5});
  return run_unless_nop(source, destination, std::move(params), true, rows, {0.0, 0.0}, cancel);
}

LensResult lens_profile_warp(const ImageBuffer& source, const ImageBuffer& destination,
                             _LCP_DistortParams& p, LensWarpMode mode,
                             const std::atomic<int32_t>* cancel) {
  const bool profile = mode == LensWarpMode::LensProfile;
  // A profile without distortion data, or with a model this build does not know, leaves the
  // image as it is rather than stopping the render.
  if (profile && p.model != kLensModelPerspective && p.model != kLensModelFisheye &&
      p.model != kLensModelPTLens)
    return kLensNothingToDo;
  if (p.planes != 1 && p.planes != 3) return kLensBadDistortionParams;
  WarpRows rows;
  for (int plane = 0; plane < 3; ++plane) {
    // A single row serves all three planes, which then get the same distortion.
    const int row = p.planes == 1 ? 0 : plane;
    for (int k = 0; k < 4; ++k) rows.radial[plane][k] = p.radial[row][k];
    rows.tangential[plane][0] = p.tangential[row][0];
    rows.tangential[plane][1] = p.tangential[row][1];
  }
  const bool fisheye = p.model == kLensModelFisheye;

  if (!profile) {
    const double cx = p.imageCenter[0];
    const double cy = p.imageCenter[1];
    // Camera data is normalised by the image size stored in the record, not by the destination's,
    // and uses imageCenter rather than center. Any model other than fisheye is treated as
    // rectilinear.
    const dng_point_real64 radii = warp_radii(p, p.imageWidth, p.imageLength, cx, cy);
    std::unique_ptr<dng_warp_params> warp;
    if (fisheye)
      warp = std::make_unique<qv_lcp_warp_params_fisheye>(3, rows.radial, dng_point_real64{cy, cx});
    else
      warp = std::make_unique<qv_dng_warp_params_rectilinear>(3, rows.radial, rows.tangential,
                                                              dng_point_real64{cy, cx});
    return run_unless_nop(source, destination, std::move(warp), fisheye, rows, radii, cancel);
  }

  const auto width = static_cast<double>(destination.width);
  const auto height = static_cast<double>(destination.height);
  if (p.model == kLensModelPTLens) {
    // Both factors must be known before the ratio is formed; otherwise 1 stands in and nothing is
    // divided by 0.
    const bool bothFactors = p.imageSensorFormatFactor != 0.0 && p.sensorFormatFactor != 0.0;
    const double q = bothFactors ? p.imageSensorFormatFactor / p.sensorFormatFactor : 1.0;
    const double shorter = std::min(width, height);
    // The radius is half the shorter side, enlarged only when the image's factor is the larger
    // one: 4000 with factors 1 and 1.5 gives 3000. A ratio below 1 leaves it at 2000, yet still
    // shrinks d.
    const double r = shorter * (p.sensorFormatFactor < p.imageSensorFormatFactor ? q : 1.0) / 2.0;
    // The PTLens centre is an offset from the image centre in units of half of d.
    const double d = q * shorter;
    // The offset becomes a fraction of the width: at 6000 x 4000 with q = 1, 0.03 gives (0.03 +
    // 1.5) x 2000 / 6000 = 0.51. It must precede the fit, which receives the same record. As the
    // record is changed in place, passing it again would convert the centre twice.
    p.center[0] = (p.center[0] + width / d) * (d / 2.0) / width;
    p.center[1] = (p.center[1] + height / d) * (d / 2.0) / height;
    const double s = fit_ptlens_scale(p, width, height, r);
    // Term 0 is the overall scale, so the fit multiplies the profile's own scale instead of
    // replacing it.
    for (auto& row : rows.radial) row[0] *= s;
    auto warp = std::make_unique<qv_dng_warp_params_ptlens>(
        3, rows.radial, dng_point_real64{p.center[1], p.center[0]});
    return run_unless_nop(source, destination, std::move(warp), true, rows, {r, r}, cancel);
  }
  const dng_point_real64 radii = warp_radii(p, width, height, p.center[0], p.center[1]);
  // The fit takes a single radius, so the larger of the two is passed, while the warp itself
  // receives both.
  const double s = fit_warp_scale(p, width, height, std::max(radii.v, radii.h));
  for (auto& row : rows.radial) row[0] *= s;
  const dng_point_real64 center{p.center[1], p.center[0]};
  std::unique_ptr<dng_warp_params> warp;
  if (fisheye)
    warp = std::make_unique<qv_lcp_warp_params_fisheye>(3, rows.radial, center);
  else
    warp =
        std::make_unique<qv_dng_warp_params_rectilinear>(3, rows.radial, rows.tangential, center);
  return run_unless_nop(source, destination, std::move(warp), fisheye, rows, radii, cancel);
}

LensResult manual_distortion_warp(const ImageBuffer& source, const ImageBuffer& destination,
                                  const std::atomic<int32_t>* cancel, double amount) {
  if (!std::isfinite(amount)) return kLensFailed;
  const auto width = static_cast<double>(destination.width);
  const auto height = static_cast<double>(destination.height);
  // This record exists only for the scale fit; the warp is built from rows, so both must carry the
  // same amount. The centre is already a fraction here and needs no PTLens conversion.
  _LCP_DistortParams record{};
  record.planes = 3;
  record.model = kLensModelPTLens;
  record.sensorFormatFactor = 1.0;
  record.imageSensorFormatFactor = 1.0;
  record.imageWidth = width;
  record.imageLength = height;
  record.center[0] = record.center[1] = 0.5;
  record.imageCenter[0] = record.imageCenter[1] = 0.5;
  for (auto& row : record.radial) {
    row[0] = 1.0;
    row[2] = amount;
  }
  const double r = std::min(width, height) / 2.0;
  const double s = fit_ptlens_scale(record, width, height, r);
  WarpRows rows;
  for (auto& row : rows.radial) {
    row[0] = s;
    row[2] = amount;
  }
  auto warp = std::make_unique<qv_dng_warp_params_ptlens_simple_distort>(
      3, rows.radial, dng_point_real64{0.5, 0.5});
  return run_unless_nop(source, destination, std::move(warp), true, rows, {r, r}, cancel);
}

}  // namespace

LensResult apply_tca_warp(const ImageBuffer& source, const ImageBuffer& destination,
                          const std::atomic<int32_t>* cancel, double red, double blue) {
  return guarded(source, destination,
                 [&] { return tca_warp(source, destination, cancel, red, blue); });
}

LensResult apply_lens_profile_warp(const ImageBuffer& source, const ImageBuffer& destination,
                                   _LCP_DistortParams* params, LensWarpMode mode,
                                   const std::atomic<int32_t>* cancel) {
  // The check has to come first because the lambda dereferences the pointer.
  if (params == nullptr) return kLensFailed;
  return guarded(source, destination,
                 [&] { return lens_profile_warp(source, destination, *params, mode, cancel); });
}

LensResult apply_manual_distortion_warp(const ImageBuffer& source, const ImageBuffer& destination,
                                        const std::atomic<int32_t>* cancel, double amount) {
  // The record used for the fit is local, so this path writes nothing back to the caller but the
  // image.
  return guarded(source, destination,
                 [&] { return manual_distortion_warp(source, destination, cancel, amount); });
}
