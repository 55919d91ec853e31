/*
 * Finds the scale k0 that keeps a warp's fetches within the source frame. Both public fits choose
 * a model and call fit, which halves an interval of k0; each trial builds new parameters and sends
 * three frame points through map_warp_point. That mapping uses WarpGeometry, the type the warp
 * filter also takes its positions from.
 */
#include "lens/warp_fit.h"

#include <algorithm>
#include <memory>

#include "lens/lens_warp.h"
#include "lens/warp_filter.h"
#include "lens/warp_params.h"

namespace {

constexpr double kFitLow = 0.001;
constexpr double kFitHigh = 2.0;
constexpr double kFrameMargin = 8.0;
constexpr double kFisheyeFrameMargin = 256.0;

enum class FitModel { Rectilinear, Fisheye, PTLens };

std::unique_ptr<dng_warp_params> trial_params(FitModel model, const _LCP_DistortParams& record,
                                              double k0) {
  dng_vector radial[3]{dng_vector(4), dng_vector(4), dng_vector(4)};
  dng_vector tangential[3]{dng_vector(2), dng_vector(2), dng_vector(2)};
  for (int plane = 0; plane < 3; ++plane) {
    // A one-plane record lends its row 0 to all three planes. The record's own k0 is never read,
    // as the trial value replaces it.
    const int row = record.planes == 1 ? 0 : plane;
    radial[plane][0] = k0;
    for (int k = 1; k < 4; ++k) radial[plane][k] = record.radial[row][k];
    tangential[plane][0] = record.tangential[row][0];
    tangential[plane][1] = record.tangential[row][1];
  }
  // The record keeps the horizontal fraction first, while the point takes row before column.
  const dng_point_real64 center{record.center[1], record.center[0]};
  switch (model) {
    case FitModel::Rectilinear:
      return std::make_unique<qv_dng_warp_params_rectilinear>(3, radial, tangential, center);
    case FitModel::Fisheye:
      return std::make_unique<qv_lcp_warp_params_fisheye>(3, radial, center);
    case FitModel::PTLens:
      break;
  }
  return std::make_unique<qv_dng_warp_params_ptlens>(3, radial, center);
}

double fit(FitModel model, const _LCP_DistortParams& record, double width, double height,
           double radius) {
  // lo moves only to a k0 that passed and hi only to one that failed, so the result is built on
  // the passing side. If every trial fails, lo is still 0.001.
  double lo = kFitLow;
  double hi = kFitHigh;
  // For 6000 x 4000 the step is 0.0005, which the interval of 1.999 reaches after 12 halvings.
  const double step = 2.0 / std::min(width, height);
  do {
    const double j = (lo + hi) / 2.0;
    const auto params = trial_params(model, record, j);
    bool outside = false;
    for (const dng_point_real64 p : {dng_point_real64{height, width}, dng_point_real64{height / 2, width},
                                     dng_point_real64{height, width / 2}}) {
      const dng_point_real64 m = map_warp_point(*params, p, width, height, radius);
      outside = outside || m.v > height || m.h > width;
    }
    (outside ? hi : lo) = j;
  } while (hi - lo > step);
  // With a larger side of 6000 the factor is 5992 / 6000, about 0.9987, or 0.9573 for a fisheye.
  const double larger = std::max(width, height);
  const double margin = model == FitModel::Fisheye ? kFisheyeFrameMargin : kFrameMargin;
  return lo * (larger - margin) / larger;
}

}  // namespace

dng_point_real64 map_warp_point(const dng_warp_params& params, const dng_point_real64& point,
                                double width, double height, double radius) {
  const dng_point_real64 center{params.fCenter.v * height, params.fCenter.h * width};
  if (radius <= 0.0) radius = farthest_corner(center, 0.0, 0.0, height, width);
  const WarpGeometry geometry(params, center, {radius, radius});
  return geometry.SourcePosition(params, 0, point);
}

double fit_warp_scale(const _LCP_DistortParams& record, double width, double height, double radius) {
  // Every model other than the fisheye is fitted as rectilinear.
  return fit(record.model == kLensModelFisheye ? FitModel::Fisheye : FitModel::Rectilinear, record,
             width, height, radius);
}

double fit_ptlens_scale(const _LCP_DistortParams& record, double width, double height,
                        double radius) {
  return fit(FitModel::PTLens, record, width, height, radius);
}
