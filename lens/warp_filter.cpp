#include "lens/warp_filter.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "lens/resample_kernels.h"
#include "platform/dispatch/cpu_count.h"
#include "platform/dng/dng_errors.h"
#include "platform/dng/dng_image.h"
#include "platform/dng/dng_safe_arithmetic.h"

namespace {

constexpr int64_t kMaxTaskThreads = 128;
constexpr int32_t kMaxTile = 128;

int32_t checked_coordinate(double value) {
  if (!(value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max()))
    ThrowOverflow("Overflow in dng_rect constructor");
  return static_cast<int32_t>(value);
}

int32_t checked_sum(int64_t a, int64_t b, const char* message) {
  const int64_t sum = a + b;
  if (sum < std::numeric_limits<int32_t>::min() || sum > std::numeric_limits<int32_t>::max())
    ThrowOverflow(message);
  return static_cast<int32_t>(sum);
}

// The weighted sum of a width x width window in each of `Planes` planes (clamped to 0..1):
// row by row, each row's taps summed first. The planes' sums run side by side.
template <int Planes>
void resample_window(const float* weights, int32_t width, const float* window, int64_t rowStep,
                     int64_t planeStep, float* out, int64_t outPlaneStep) {
  float sum[Planes] = {};
  for (int32_t i = 0; i < width; ++i, weights += width, window += rowStep) {
    float rowSum[Planes] = {};
    for (int32_t j = 0; j < width; ++j)
      for (int p = 0; p < Planes; ++p) rowSum[p] += weights[j] * window[p * planeStep + j];
    for (int p = 0; p < Planes; ++p) sum[p] += rowSum[p];
  }
  for (int p = 0; p < Planes; ++p) out[p * outPlaneStep] = std::clamp(sum[p], 0.0f, 1.0f);
}

// Narrows a non-empty range [first, last) into [low, high), keeping at least `least` of it
// (high - low is larger). An empty range stays empty.
void keep_within(double& first, double& last, double low, double high, double least) {
  if (!(first < last)) return;
  first = std::clamp(first, low, high - least);
  last = std::clamp(last, first + least, high);
}

}  // namespace

double farthest_corner(const dng_point_real64& center, double top, double left, double bottom,
                       double right) {
  double farthest = 0.0;
  for (const double v : {top, bottom})
    for (const double h : {left, right})
      farthest = std::max(farthest, std::hypot(v - center.v, h - center.h));
  return farthest;
}

WarpGeometry::WarpGeometry(const dng_warp_params& params, const dng_point_real64& centerPixels,
                           const dng_point_real64& radii)
    : center(centerPixels), radius(radii), radNOP(params.IsRadNOPAll()), tanNOP(params.IsTanNOPAll()) {
  if (!(radius.v > 0.0 && radius.h > 0.0)) ThrowProgramError("Warp normalisation radius is 0");
  invRadius = {1.0 / radius.v, 1.0 / radius.h};
}

dng_point_real64 WarpGeometry::SourcePosition(const dng_warp_params& params, uint32_t plane,
                                              const dng_point_real64& dst) const {
  const double dv = dst.v - center.v;
  const double dh = dst.h - center.h;
  const double nv = dv * invRadius.v;
  const double nh = dh * invRadius.h;
  const double r2 = nv * nv + nh * nh;
  if (tanNOP) {
    const double ratio = params.EvaluateRatio(plane, r2);
    return {center.v + ratio * dv, center.h + ratio * dh};
  }
  const dng_point_real64 t = params.EvaluateTangential(plane, r2, {nv, nh}, {nv * nv, nh * nh});
  if (radNOP) return {center.v + dv + radius.v * t.v, center.h + dh + radius.h * t.h};
  const double ratio = params.EvaluateRatio(plane, r2);
  return {center.v + radius.v * (ratio * nv + t.v), center.h + radius.h * (ratio * nh + t.h)};
}

namespace {

std::unique_ptr<dng_warp_params> checked(std::unique_ptr<dng_warp_params> params) {
  if (!params) ThrowProgramError("Warp filter without parameters");
  if (params->IsRadNOPAll() && params->IsTanNOPAll()) ThrowProgramError();
  return params;
}

dng_point_real64 center_in(const dng_rect& bounds, const dng_warp_params& params) {
  return {bounds.t + (bounds.b - bounds.t) * params.fCenter.v,
          bounds.l + (bounds.r - bounds.l) * params.fCenter.h};
}

dng_point_real64 filter_radii(const dng_rect& bounds, const dng_point_real64& center,
                              const dng_point_real64& radii) {
  if (radii.v > 0.0 && radii.h > 0.0) return radii;
  const double r = farthest_corner(center, bounds.t, bounds.l, bounds.b, bounds.r);
  return {r, r};
}

}  // namespace

qv_lcp_filter_warp::qv_lcp_filter_warp(const dng_image& srcImage, dng_image& dstImage,
                                       std::unique_ptr<dng_warp_params> params,
                                       const dng_point_real64& radii, const dng_vector radial[3],
                                       const dng_vector tangential[3])
    : dng_filter_task("qv_lcp_filter_warp", srcImage, dstImage),
      fParams(checked(std::move(params))),
      fGeometry(*fParams, center_in(srcImage.Bounds(), *fParams),
                filter_radii(srcImage.Bounds(), center_in(srcImage.Bounds(), *fParams), radii)) {
  fMaxThreads = static_cast<uint32_t>(std::clamp<int64_t>(dispatch::active_cpu_count(), 1, kMaxTaskThreads));
  fMaxTileSize = {kMaxTile, kMaxTile};
  fUnitCell = {1, 1};
  fSharedWarp = radial[0] == radial[2] && radial[1] == radial[2] && tangential[0] == tangential[2] &&
                tangential[1] == tangential[2];
}

void qv_lcp_filter_warp::Initialize(dng_host&) { fWeights.Initialize(qv_dng_resample_ginseng::Get()); }

dng_rect qv_lcp_filter_warp::SrcArea(const dng_rect& dstArea) {
  double top = INFINITY, bottom = -INFINITY, left = INFINITY, right = -INFINITY;
  for (uint32_t plane = 0; plane < fDstImage.Planes(); ++plane) {
    for (int32_t x = dstArea.l; x < dstArea.r; ++x) {
      top = std::min(top, std::floor(Position({double(dstArea.t), double(x)}, plane).v));
      bottom = std::max(bottom,
                        std::ceil(Position({double(dstArea.b - 1), double(x)}, plane).v));
    }
    for (int32_t y = dstArea.t; y < dstArea.b; ++y) {
      left = std::min(left, std::floor(Position({double(y), double(dstArea.l)}, plane).h));
      right = std::max(right,
                       std::ceil(Position({double(y), double(dstArea.r - 1)}, plane).h));
    }
  }
  const double margin = 2.0 * fWeights.Radius();
  top -= margin;
  left -= margin;
  bottom += margin;
  right += margin;
  // A wild warp can ask for rows and columns far beyond the image, where its edges only
  // repeat. A window that reaches the image lies inside the reach, and one wholly beyond it
  // reads the same repeated values wherever it is clamped: the area is kept inside the reach,
  // with room for one window.
  const dng_rect reach = Reach();
  const double least = fWeights.Width() + 1;
  keep_within(top, bottom, reach.t, reach.b, least);
  keep_within(left, right, reach.l, reach.r, least);
  return dng_rect(checked_coordinate(top), checked_coordinate(left), checked_coordinate(bottom),
                  checked_coordinate(right));
}

dng_rect qv_lcp_filter_warp::Reach() const {
  const dng_rect& bounds = fSrcImage.Bounds();
  const int64_t margin = int64_t{fWeights.Width()} + 1;
  return dng_rect(checked_sum(bounds.t, -margin, "Overflow in dng_rect constructor"),
                  checked_sum(bounds.l, -margin, "Overflow in dng_rect constructor"),
                  checked_sum(bounds.b, margin, "Overflow in dng_rect constructor"),
                  checked_sum(bounds.r, margin, "Overflow in dng_rect constructor"));
}

dng_point qv_lcp_filter_warp::SrcTileSize(const dng_point& dstTileSize) {
  if (dstTileSize.v < 1) ThrowProgramError("Invalid tile height.");
  if (dstTileSize.h < 1) ThrowProgramError("Invalid tile width.");
  const double gap = std::hypot(double(dstTileSize.h), double(dstTileSize.v)) * fGeometry.invRadius.h;
  const dng_rect whole = SrcArea(fDstImage.Bounds());
  int64_t rows = whole.H();
  int64_t cols = whole.W();
  if (gap < 1.0) {
    const double k = std::ceil(fParams->MaxSrcRadiusGap(gap) * fGeometry.radius.h);
    if (!(k >= 0.0 && k < std::numeric_limits<int32_t>::max()))
      ThrowOverflow("Overflow computing rectangle height");
    rows = std::min<int64_t>(rows, static_cast<int64_t>(k));
    cols = std::min<int64_t>(cols, static_cast<int64_t>(k));
  }
  // SrcArea widens by twice the radius on each side, and floor and ceiling add a pixel.
  const int64_t margin = 4 * int64_t{fWeights.Radius()} + 2;
  rows += margin;
  cols += margin;
  const dng_rect& bounds = fSrcImage.Bounds();
  const dng_point_real64 tan = fParams->MaxSrcTanGap(
      {(bounds.t - fGeometry.center.v) * fGeometry.invRadius.v, (bounds.l - fGeometry.center.h) * fGeometry.invRadius.h},
      {(bounds.b - 1 - fGeometry.center.v) * fGeometry.invRadius.v, (bounds.r - 1 - fGeometry.center.h) * fGeometry.invRadius.h});
  const double extraRows = std::ceil(tan.v * fGeometry.radius.v);
  const double extraCols = std::ceil(tan.h * fGeometry.radius.h);
  if (!(extraRows >= 0.0 && rows + extraRows < std::numeric_limits<int32_t>::max()))
    ThrowOverflow("Overflow computing rectangle height");
  if (!(extraCols >= 0.0 && cols + extraCols < std::numeric_limits<int32_t>::max()))
    ThrowOverflow("Overflow computing rectangle width");
  // No source area is larger than the reach.
  const dng_rect reach = Reach();
  return {
      static_cast<int32_t>(std::min<int64_t>(rows + static_cast<int64_t>(extraRows), reach.H())),
      static_cast<int32_t>(std::min<int64_t>(cols + static_cast<int64_t>(extraCols), reach.W()))};
}

void qv_lcp_filter_warp::ResamplePlane(const dng_pixel_buffer& src, dng_pixel_buffer& dst,
                                       uint32_t positionPlane, uint32_t firstPlane,
                                       uint32_t planeCount) const {
  const int32_t radius = fWeights.Radius();
  const int32_t width = fWeights.Width();
  const dng_rect& area = src.fArea;
  const int32_t firstTop = area.t;
  const int32_t lastTop = SafeInt32Sub(SafeInt32Sub(area.b, width, "Arithmetic overflow in SafeInt32Sub"),
                                       1, "Arithmetic overflow in SafeInt32Sub");
  const int32_t firstLeft = area.l;
  const int32_t lastLeft = SafeInt32Sub(SafeInt32Sub(area.r, width, "Arithmetic overflow in SafeInt32Sub"),
                                        1, "Arithmetic overflow in SafeInt32Sub");
  if (lastTop < firstTop || lastLeft < firstLeft) ThrowBadFormat("Empty source area in dng_filter_warp.");
  constexpr double kPhases = dng_resample_weights_2d::kResampleSubsampleCount;
  const dng_rect& tile = dst.fArea;
  // Planes are runs of each row in both buffers: a plane's sample at (row, col) is its run's
  // start plus the column.
  const int64_t srcRow = src.fRowStep, srcPlane = src.fPlaneStep;
  const int64_t dstRow = dst.fRowStep, dstPlane = dst.fPlaneStep;
  const float* srcOrigin = src.ConstPixel_T<float>(area.t, area.l, firstPlane);
  float* dstOrigin = dst.DirtyPixel_T<float>(tile.t, tile.l, firstPlane);
  for (int32_t y = tile.t; y < tile.b; ++y) {
    float* out = dstOrigin + (y - tile.t) * dstRow;
    for (int32_t x = tile.l; x < tile.r; ++x, ++out) {
      const dng_point_real64 s = Position({double(y), double(x)}, positionPlane);
      // The unmoved shortcut reads the source at the destination itself, which a wild warp's
      // source area need not hold.
      if (s.v == y && s.h == x && y >= area.t && y < area.b && x >= area.l && x < area.r) {
        const float* in = srcOrigin + (y - area.t) * srcRow + (x - area.l);
        for (uint32_t p = 0; p < planeCount; ++p) out[p * dstPlane] = in[p * srcPlane];
        continue;
      }
      const double iv = std::floor(s.v);
      const double ih = std::floor(s.h);
      if (!(iv > -2e9 && iv < 2e9 && ih > -2e9 && ih < 2e9)) ThrowOverflow("Arithmetic overflow in SafeAdd");
      int32_t phaseV = static_cast<int32_t>((s.v - iv) * kPhases);
      int32_t phaseH = static_cast<int32_t>((s.h - ih) * kPhases);
      int32_t top = checked_sum(static_cast<int64_t>(iv), 1 - radius, "Arithmetic overflow in SafeAdd");
      int32_t left = checked_sum(static_cast<int64_t>(ih), 1 - radius, "Arithmetic overflow in SafeAdd");
      if (top < firstTop || top > lastTop) {
        phaseV = 0;
        top = std::clamp(top, firstTop, lastTop);
      }
      if (left < firstLeft || left > lastLeft) {
        phaseH = 0;
        left = std::clamp(left, firstLeft, lastLeft);
      }
      if (phaseV < 0 || phaseV >= kPhases || phaseH < 0 || phaseH >= kPhases) ThrowBadFormat();
      const float* weights = fWeights.Weights32(phaseV, phaseH);
      const float* window = srcOrigin + (top - area.t) * srcRow + (left - area.l);
      if (planeCount == 3)
        resample_window<3>(weights, width, window, srcRow, srcPlane, out, dstPlane);
      else
        for (uint32_t p = 0; p < planeCount; ++p)
          resample_window<1>(weights, width, window + p * srcPlane, srcRow, srcPlane, out + p * dstPlane, dstPlane);
    }
  }
}

void qv_lcp_filter_warp::ProcessArea(uint32_t, dng_pixel_buffer& srcBuffer,
                                     dng_pixel_buffer& dstBuffer) {
  const uint32_t planes = dstBuffer.fPlanes;
  if (fSharedWarp) {
    if (fParams->IsNOP(0))
      dstBuffer.CopyArea(srcBuffer, dstBuffer.fArea, 0, 0, planes);
    else
      ResamplePlane(srcBuffer, dstBuffer, 0, 0, planes);
    return;
  }
  for (uint32_t plane = 0; plane < planes; ++plane) {
    if (fParams->IsNOP(plane))
      dstBuffer.CopyArea(srcBuffer, dstBuffer.fArea, plane, plane, 1);
    else
      ResamplePlane(srcBuffer, dstBuffer, plane, plane, 1);
  }
}
