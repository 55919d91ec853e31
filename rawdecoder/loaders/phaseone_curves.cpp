#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "platform/imaging/curve_math.h"
#include "rawdecoder/loaders/phaseone_calibration_steps.h"

namespace {

constexpr float kTop = 65535.0f;
constexpr uint64_t kRightHalfBytes = 36;
constexpr uint64_t kPlaneCurveBytes = 16;
constexpr uint64_t kQuadrantCurveBytes = 84;
constexpr uint64_t kQuadrantSplinesBytes = 256;
constexpr uint64_t kQuadrantGainSplinesBytes = 140;
constexpr uint64_t kQuadrantCurveAt[4] = {12, 36, 52, 68};
constexpr size_t kSplineLevels = 16;
constexpr size_t kGainLevels = 7;
constexpr double kGainScale = 10000.0;

// A table entry from a single-precision curve value: NaN and values above the top clip to the
// top, values of zero or below to 0.
uint16_t table_value(float v) {
  const float clipped = std::isnan(v) ? kTop : std::min(v, kTop);
  return clipped > 0.0f ? static_cast<uint16_t>(clipped) : uint16_t{0};
}

template <class Curve>
void fill_table(std::vector<uint16_t>& table, Curve curve) {
  for (uint64_t i = 0; i < kCalibrationCurveEntries; ++i) table[i] = table_value(curve(float(i)));
}

PlaneRegion whole_plane(const CalibrationPlane& p) { return {0, p.height(), 0, p.width()}; }

// The quadratic of the right half, its linear term shifted by how far tag 0x210 lies from the
// entry's reference.
void right_half_curve(const CalibrationPlane& p, ByteReader data, std::vector<uint16_t>& table) {
  float w[9];
  for (float& word : w) word = data.f32();
  const float a = w[2], b = w[4], c = w[6], d = w[7], e = w[8];
  const float b_shifted = ((p.tag_210 - e) * d + 1.0f) + b;
  fill_table(table, [&](float i) { return (c * i + b_shifted) * i + a; });
  const int64_t left = std::clamp<int64_t>(p.split_col, 0, p.width());
  apply_curve_table(p, {0, p.height(), left, p.width()}, table);
}

std::array<float, 4> read_cubic(ByteReader& data) {
  std::array<float, 4> q;
  for (float& v : q) v = data.f32();
  return q;
}

bool all_zero(const std::array<float, 4>& q) {
  return std::all_of(q.begin(), q.end(), [](float v) { return v == 0.0f; });
}

void plane_curve(const CalibrationPlane& p, ByteReader data, std::vector<uint16_t>& table) {
  const std::array<float, 4> c = read_cubic(data);
  if (all_zero(c)) return;
  fill_table(table, [&](float i) { return (((c[3] * i + c[2]) * i + c[1]) * i + c[0]) + i; });
  apply_curve_table(p, whole_plane(p), table);
}

void quadrant_curves(const CalibrationPlane& p, ByteReader data, std::vector<uint16_t>& table) {
  const std::vector<PlaneRegion> regions = quadrants(p);
  for (size_t k = 0; k < regions.size(); ++k) {
    data.seek(kQuadrantCurveAt[k]);
    const std::array<float, 4> q = read_cubic(data);
    if (all_zero(q)) continue;
    fill_table(table,
               [&](float i) { return ((((q[3] * i + q[2]) * i + q[1]) * i + q[0]) + 0.5f) + i; });
    apply_curve_table(p, regions[k], table);
  }
}

// The table of the cubic spline through the knots (x rising from 0 to 1, y the level each maps
// to); none when the knots do not rise strictly.
bool fill_spline_table(const std::vector<double>& x, const std::vector<double>& y,
                       std::vector<uint16_t>& table) {
  const std::optional<std::vector<double>> m =
      spline_second_derivatives(x, y, kSplineEqualCurvature, kSplineEqualCurvature, 0.0, 0.0);
  if (!m) return false;
  const size_t n = x.size();
  for (uint64_t i = 0; i < kCalibrationCurveEntries; ++i) {
    const double u = double(i) / 65535.0;
    size_t k = 0;
    if (u >= x[1]) {
      k = 1;
      while (k + 1 < n - 1 && x[k + 1] <= u) ++k;
    }
    const double h = x[k + 1] - x[k], t = u - x[k];
    const double s = (y[k + 1] - y[k]) / h - ((*m)[k + 1] / 6 + (*m)[k] / 3) * h;
    const double v = y[k] + t * (s + t * (0.5 * (*m)[k] + t * ((*m)[k + 1] - (*m)[k]) / (6 * h)));
    if (!(v > 0)) {
      table[i] = 0;
    } else {
      table[i] = v >= 1.0 ? uint16_t{65535} : static_cast<uint16_t>(v * 65535 + 0.5);
    }
  }
  return true;
}

// Knots pinned at (0, 0) and (1, 1) around `inner` inner knots.
struct Knots {
  explicit Knots(size_t inner) : x(inner + 2), y(inner + 2) {
    x.back() = 1.0;
    y.back() = 1.0;
  }
  std::vector<double> x, y;
};

// The three quadrants other than the top-left, each straightened onto the top-left's levels.
void quadrant_splines(const CalibrationPlane& p, ByteReader data, std::vector<uint16_t>& table) {
  Knots knots(kSplineLevels);
  for (size_t k = 1; k <= kSplineLevels; ++k) knots.y[k] = data.u32() / 65535.0;
  const std::vector<PlaneRegion> regions = quadrants(p);
  for (size_t q = 1; q < regions.size(); ++q) {
    for (size_t k = 1; k <= kSplineLevels; ++k) knots.x[k] = data.u32() / 65535.0;
    if (fill_spline_table(knots.x, knots.y, table)) apply_curve_table(p, regions[q], table);
  }
}

// Each quadrant's gains at seven levels; a quadrant whose gains are all exactly 1 is left.
void quadrant_gain_splines(const CalibrationPlane& p, ByteReader data,
                           std::vector<uint16_t>& table) {
  Knots knots(kGainLevels);
  for (size_t k = 1; k <= kGainLevels; ++k) knots.x[k] = data.u32() / 65535.0;
  for (const PlaneRegion& region : quadrants(p)) {
    double gains[kGainLevels];
    for (double& g : gains) g = data.u32() / kGainScale;
    if (std::all_of(std::begin(gains), std::end(gains), [](double g) { return g == 1.0; })) {
      continue;
    }
    for (size_t k = 1; k <= kGainLevels; ++k) knots.y[k] = gains[k - 1] * knots.x[k];
    if (fill_spline_table(knots.x, knots.y, table)) apply_curve_table(p, region, table);
  }
}

}  // namespace

std::vector<PlaneRegion> quadrants(const CalibrationPlane& p) {
  const int64_t sc = std::clamp<int64_t>(p.split_col, 0, p.width());
  const int64_t sr = std::clamp<int64_t>(p.split_row, 0, p.height());
  return {{0, sr, 0, sc},
          {0, sr, sc, p.width()},
          {sr, p.height(), 0, sc},
          {sr, p.height(), sc, p.width()}};
}

void apply_curve_table(const CalibrationPlane& p, const PlaneRegion& region,
                       const std::vector<uint16_t>& table) {
  for (int64_t r = region.top; r < region.bottom; ++r) {
    for (int64_t c = region.left; c < region.right; ++c) p.at(r, c) = table[p.at(r, c)];
  }
}

void apply_phase_one_curve(const CalibrationPlane& p, CalibrationTag tag, ByteReader data,
                           std::vector<uint16_t>& table) {
  switch (tag) {
    case CalibrationTag::kRightHalfCurve:
      if (data.size() >= kRightHalfBytes) right_half_curve(p, data, table);
      break;
    case CalibrationTag::kPlaneCurve:
      if (data.size() >= kPlaneCurveBytes) plane_curve(p, data, table);
      break;
    case CalibrationTag::kQuadrantCurves:
      if (data.size() >= kQuadrantCurveBytes) quadrant_curves(p, data, table);
      break;
    case CalibrationTag::kQuadrantSplines:
      if (data.size() >= kQuadrantSplinesBytes) quadrant_splines(p, data, table);
      break;
    case CalibrationTag::kQuadrantGainSplines:
      if (data.size() >= kQuadrantGainSplinesBytes) quadrant_gain_splines(p, data, table);
      break;
    default:
      break;
  }
}
