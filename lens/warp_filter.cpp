#include "lens/warp_filter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "lens/lens_task_limits.h"
#include "lens/resample_kernels.h"
#include "platform/dng/dng_errors.h"
#include "platform/dng/dng_image.h"
#include "platform/dng/dng_safe_arithmetic.h"

namespace {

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

// The ginseng kernel's window is kTaps x kTaps. Each window row is summed as two groups of
// kGroup taps, 0-3 and 2-5, the second with taps 2 and 3 weighted 0: two vector products a
// row that read nothing outside the window.
constexpr int32_t kTaps = 6;
constexpr int32_t kGroup = 4;
constexpr int32_t kSecondGroup = kTaps - kGroup;
constexpr int32_t kRowWeights = 2 * kGroup;
constexpr int32_t kPhases = dng_resample_weights_2d::kResampleSubsampleCount;

// Where a phase pair's row groups start in the filter's table.
size_t row_groups_start(int32_t phaseV, int32_t phaseH) {
  return (size_t(phaseV) * kPhases + size_t(phaseH)) * kTaps * kRowWeights;
}

// Where one destination pixel takes its value: the window at `offset` in the source tile with
// `weights` (kTaps rows of kRowWeights), or, when `weights` is null, the sample at `offset`.
struct WindowPlace {
  int64_t offset;
  const float* weights;
};

// Four floats side by side, which the compiler keeps in one vector register.
using Float4 = float __attribute__((vector_size(4 * sizeof(float))));

Float4 load4(const float* p) {
  Float4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The weighted sums (clamped to 0..1) of the windows of one row of destination pixels in each
// of `Planes` planes: per window row one vector product for each group of taps and plane, the
// planes sharing the weights' loads.
template <int Planes>
void resample_row(const WindowPlace* places, int32_t count, const float* src, int64_t srcRow,
                  int64_t srcPlane, float* out, int64_t outPlane) {
  for (int32_t x = 0; x < count; ++x) {
    const WindowPlace place = places[x];
    const float* in = src + place.offset;
    if (!place.weights) {
      for (int p = 0; p < Planes; ++p) out[p * outPlane + x] = in[p * srcPlane];
      continue;
    }
    Float4 first[Planes] = {};
    Float4 second[Planes] = {};
    const float* w = place.weights;
    for (int32_t i = 0; i < kTaps; ++i, w += kRowWeights, in += srcRow) {
      const Float4 firstWeights = load4(w);
      const Float4 secondWeights = load4(w + kGroup);
      for (int p = 0; p < Planes; ++p) {
        first[p] += firstWeights * load4(in + p * srcPlane);
        second[p] += secondWeights * load4(in + p * srcPlane + kSecondGroup);
      }
    }
    for (int p = 0; p < Planes; ++p) {
      const Float4 both = first[p] + second[p];
      out[p * outPlane + x] = std::clamp((both[0] + both[1]) + (both[2] + both[3]), 0.0f, 1.0f);
    }
  }
}

// Whether floor(v) lies strictly between -2e9 and 2e9 (false for NaN).
bool within_floor_range(double v) { return v >= -1999999999.0 && v < 2e9; }

// floor(v) for v within that range, cheaper than std::floor where the instruction set has
// no rounding instruction.
int64_t floor_in_range(double v) {
  const auto truncated = static_cast<int64_t>(v);
  return static_cast<double>(truncated) > v ? truncated - 1 : truncated;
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
  fMaxThreads = lens_task_threads();
  fMaxTileSize = {kLensTaskMaxTile, kLensTaskMaxTile};
  fUnitCell = {1, 1};
  fSharedWarp = radial[0] == radial[2] && radial[1] == radial[2] && tangential[0] == tangential[2] &&
                tangential[1] == tangential[2];
}

void qv_lcp_filter_warp::Initialize(dng_host&) {
  fWeights.Initialize(qv_dng_resample_ginseng::Get());
  if (fWeights.Width() != kTaps) ThrowProgramError("Warp window is not the ginseng kernel's");
  fRowGroupWeights.assign(size_t{kPhases} * kPhases * kTaps * kRowWeights, 0.0f);
  for (int32_t phaseV = 0; phaseV < kPhases; ++phaseV)
    for (int32_t phaseH = 0; phaseH < kPhases; ++phaseH) {
      const float* w = fWeights.Weights32(phaseV, phaseH);
      float* groups = fRowGroupWeights.data() + row_groups_start(phaseV, phaseH);
      for (int32_t i = 0; i < kTaps; ++i, w += kTaps, groups += kRowWeights) {
        std::copy_n(w, kGroup, groups);
        std::copy(w + kGroup, w + kTaps, groups + kRowWeights - (kTaps - kGroup));
      }
    }
}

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
  const dng_rect& area = src.fArea;
  const int32_t firstTop = area.t;
  const int32_t lastTop =
      SafeInt32Sub(SafeInt32Sub(area.b, kTaps, "Arithmetic overflow in SafeInt32Sub"), 1,
                   "Arithmetic overflow in SafeInt32Sub");
  const int32_t firstLeft = area.l;
  const int32_t lastLeft =
      SafeInt32Sub(SafeInt32Sub(area.r, kTaps, "Arithmetic overflow in SafeInt32Sub"), 1,
                   "Arithmetic overflow in SafeInt32Sub");
  if (lastTop < firstTop || lastLeft < firstLeft)
    ThrowBadFormat("Empty source area in dng_filter_warp.");
  const dng_rect& tile = dst.fArea;
  const int32_t count = static_cast<int32_t>(tile.W());
  if (count > kLensTaskMaxTile) ThrowProgramError("Warp tile wider than its window table");
  // Planes are runs of each row in both buffers: a plane's sample at (row, col) is its run's
  // start plus the column.
  const int64_t srcRow = src.fRowStep, srcPlane = src.fPlaneStep;
  const int64_t dstRow = dst.fRowStep, dstPlane = dst.fPlaneStep;
  const float* srcOrigin = src.ConstPixel_T<float>(area.t, area.l, firstPlane);
  float* dstOrigin = dst.DirtyPixel_T<float>(tile.t, tile.l, firstPlane);
  WindowPlace places[kLensTaskMaxTile];
  for (int32_t y = tile.t; y < tile.b; ++y) {
    // Each row's windows are found first, then summed in one loop without other branches.
    for (int32_t x = tile.l; x < tile.r; ++x) {
      const dng_point_real64 s = Position({double(y), double(x)}, positionPlane);
      WindowPlace& place = places[x - tile.l];
      // The unmoved shortcut reads the source at the destination itself, which a wild warp's
      // source area need not hold.
      if (s.v == y && s.h == x && y >= area.t && y < area.b && x >= area.l && x < area.r) {
        place = {(y - area.t) * srcRow + (x - area.l), nullptr};
        continue;
      }
      if (!(within_floor_range(s.v) && within_floor_range(s.h)))
        ThrowOverflow("Arithmetic overflow in SafeAdd");
      const int64_t iv = floor_in_range(s.v);
      const int64_t ih = floor_in_range(s.h);
      int32_t phaseV = static_cast<int32_t>((s.v - static_cast<double>(iv)) * kPhases);
      int32_t phaseH = static_cast<int32_t>((s.h - static_cast<double>(ih)) * kPhases);
      int32_t top = checked_sum(iv, 1 - radius, "Arithmetic overflow in SafeAdd");
      int32_t left = checked_sum(ih, 1 - radius, "Arithmetic overflow in SafeAdd");
      if (top < firstTop || top > lastTop) {
        phaseV = 0;
        top = std::clamp(top, firstTop, lastTop);
      }
      if (left < firstLeft || left > lastLeft) {
        phaseH = 0;
        left = std::clamp(left, firstLeft, lastLeft);
      }
      if (phaseV < 0 || phaseV >= kPhases || phaseH < 0 || phaseH >= kPhases) ThrowBadFormat();
      place = {(top - area.t) * srcRow + (left - area.l),
               fRowGroupWeights.data() + row_groups_start(phaseV, phaseH)};
    }
    float* out = dstOrigin + (y - tile.t) * dstRow;
    if (planeCount == 3) {
      resample_row<3>(places, count, srcOrigin, srcRow, srcPlane, out, dstPlane);
      continue;
    }
    for (uint32_t p = 0; p < planeCount; ++p)
      resample_row<1>(places, count, srcOrigin + p * srcPlane, srcRow, srcPlane, out + p * dstPlane,
                      dstPlane);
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
