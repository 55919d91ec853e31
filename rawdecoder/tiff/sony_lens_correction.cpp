/*
 * Fits Sony lens tables, each a count followed by samples, into the record's warp and vignette
 * data. The vignette stands alone. The distortion fit installs the warp and notes its knot count
 * in SonyLensPass, the aberration lists go into the same pass, and the chromatic fit comes last
 * because it needs both and rewrites the red and blue planes of that warp.
 */
#include "rawdecoder/tiff/sony_lens_correction.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string_view>

#include "rawdecoder/makernotes/linear_solvers.h"
#include "rawdecoder/record/camera_names.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/lens_correction_data.h"
#include "rawdecoder/record/record_heap.h"

namespace {

constexpr uint32_t kMinKnots = 2;  // one knot has no radius to spread over
constexpr double kSampleUnit = 1.0 / 16384.0;
constexpr double kVignetteStrength = 0.7;
// Together with kSampleUnit, a list value of 16384 stretches the radius by 1/128.
constexpr double kAberrationUnit = 1.0 / 128.0;
constexpr double kBisectLow = 0.9, kBisectHigh = 1.04;
constexpr int32_t kMinCropTrim = 2;
constexpr int kVignetteTerms = 5, kOddTerms = 4;
// With two or three values the blue half would hold nothing but its leading zero.
constexpr uint32_t kMinBlueValues = 4;

struct DistortionScale {
  std::string_view prefix;
  double scale;
};
// The first matching prefix wins, so longer prefixes must stay above the shorter ones they begin
// with.
constexpr DistortionScale kDistortionScales[] = {
    {"DSC-RX10M5", 15360}, {"DSC-RX10", 16160}, {"ZV-", 16160},
    {"DSC-RX", 16384},     {"ILCE-", 15360},    {"ILCA-", 15360},
};
constexpr double kDefaultDistortionScale = 12240;

double distortion_scale(const char* model) {
  for (const DistortionScale& row : kDistortionScales) {
    if (starts_with(model, row.prefix)) return row.scale;
  }
  return kDefaultDistortionScale;
}

double knot_radius(uint32_t i, uint32_t knots) { return double(i) / double(knots - 1); }

// The knot count a table's first value gives, when its samples are all inside the table.
std::optional<uint32_t> knot_count(std::span<const int16_t> values) {
  // Rejecting counts below two first makes the unsigned cast valid and keeps knots - 1 from being
  // zero in knot_radius.
  if (values.empty() || values[0] < int32_t(kMinKnots)) return std::nullopt;
  const auto knots = static_cast<uint32_t>(values[0]);
  if (knots + 1 > values.size()) return std::nullopt;
  return knots;
}

bool all_zero(std::span<const int16_t> samples) {
  return std::all_of(samples.begin(), samples.end(), [](int16_t v) { return v == 0; });
}

// Least squares of the basis (`terms` functions of the radius) against the targets at the knots;
// none when the normal equations are singular or give anything but finite coefficients.
template <int Terms, class Basis, class Target>
std::optional<std::array<double, Terms>> fit_knots(uint32_t knots, Basis basis, Target target) {
  // Sums the normal equations over the knots. The bases used here are zero at radius 0, so the
  // first knot adds nothing, and at least Terms + 1 knots are needed for a unique solution.
  double a[Terms * Terms] = {}, b[Terms] = {}, x[Terms] = {};
  for (uint32_t i = 0; i < knots; ++i) {
    const double r = knot_radius(i, knots);
    const std::array<double, Terms> row = basis(r);
    const double y = target(i, r);
    for (int j = 0; j < Terms; ++j) {
      for (int k = 0; k < Terms; ++k) a[j * Terms + k] += row[j] * row[k];
      b[j] += row[j] * y;
    }
  }
  if (!solve_linear_system(Terms, a, b, x)) return std::nullopt;
  std::array<double, Terms> c;
  std::copy(std::begin(x), std::end(x), c.begin());
  return c;
}

std::array<double, kOddTerms> odd_powers(double r) {
  return {r, std::pow(r, 3), std::pow(r, 5), std::pow(r, 7)};
}

double odd_polynomial(const std::array<double, kOddTerms>& c, double r) {
  return c[0] * r + c[1] * std::pow(r, 3) + c[2] * std::pow(r, 5) + c[3] * std::pow(r, 7);
}

// The largest linear term, to within half a pixel of the frame's shorter side, that keeps the
// corner and the middles of the edges inside the frame.
double frame_filling_term(const std::array<double, kOddTerms>& c, int32_t width, int32_t height) {
  if (c[1] == 0.0 && c[2] == 0.0 && c[3] == 0.0) return 1.0;
  const double half_w = width / 2.0, half_h = height / 2.0;
  const double diagonal = std::sqrt(half_w * half_w + half_h * half_h);
  // Distances of the edge middles from the centre, in half diagonals: a 6000 by 4000 frame gives
  // rh about 0.555 and rw about 0.832, with a tolerance of 1/8000.
  const double rh = half_h / diagonal, rw = half_w / diagonal;
  const double tolerance = 1.0 / (2.0 * std::min(width, height));
  double lo = kBisectLow, hi = kBisectHigh;
  do {
    const double a = (lo + hi) * 0.5;
    const std::array<double, kOddTerms> trial = {a, c[1], c[2], c[3]};
    // Raising the linear term raises the curve at all three radii, so halving homes in on the
    // largest one that fits; if none overshoots, the result ends just below 1.04.
    const bool outside = odd_polynomial(trial, 1.0) > 1.0 || odd_polynomial(trial, rh) > rh ||
                         odd_polynomial(trial, rw) > rw;
    (outside ? hi : lo) = a;
  } while (!(hi - lo <= tolerance));
  return (lo + hi) * 0.5;
}

std::array<double, 2> distortion_centre(const _QVImageInfo* info) {
  const int32_t left = info->geometry.camera_crop_left_trim,
                right = info->geometry.camera_crop_right_trim;
  const int32_t top = info->geometry.camera_crop_top_trim,
                bottom = info->geometry.camera_crop_bottom_trim;
  const bool cropped = info->geometry.raw_width > 0 && info->geometry.raw_height > 0 &&
                       left >= kMinCropTrim && right >= kMinCropTrim && top >= kMinCropTrim &&
                       bottom >= kMinCropTrim;
  if (!cropped) return {0.5, 0.5};
  const double span_x = double(int64_t(right) - left), span_y = double(int64_t(bottom) - top);
  // The centre is the midpoint of left and right over the raw width, and likewise for the height:
  // 100 and 5800 in 6000 give 2950 / 6000, about 0.492.
  return {(left + span_x * 0.5) / info->geometry.raw_width,
          (top + span_y * 0.5) / info->geometry.raw_height};
}

}  // namespace

void fit_sony_vignette(std::span<const int16_t> values, _QVImageInfo* info) {
  const std::optional<uint32_t> knots = knot_count(values);
  if (!knots || all_zero(values.subspan(1, *knots))) return;
  const auto basis = [](double r) {
    const double r2 = r * r;
    return std::array<double, kVignetteTerms>{r2, std::pow(r, 4), std::pow(r, 6), std::pow(r, 8),
                                              std::pow(r, 10)};
  };
  const auto target = [&](uint32_t i, double) {
    return values[i + 1] * kSampleUnit * kVignetteStrength;
  };
  const auto c = fit_knots<kVignetteTerms>(*knots, basis, target);
  if (!c) return;
  HeapObject<_DNG_VignetteData> vignette = heap_object_zeroed<_DNG_VignetteData>();
  if (vignette) {
    std::copy(c->begin(), c->end(), vignette->vignette_coefficients);
    vignette->optical_center[0] = vignette->optical_center[1] = 0.5;
  }
  replace_block(info->dng.dng_vignette_data, std::move(vignette));
}

void fit_sony_distortion(std::span<const int16_t> values, int32_t width, int32_t height,
                         SonyLensPass& pass, _QVImageInfo* info) {
  const double scale = distortion_scale(info->metadata.model);
  const std::optional<uint32_t> knots = knot_count(values);
  if (!knots || all_zero(values.subspan(1, *knots))) return;
  // With a scale of 15360 a sample of -768 gives a factor of 0.95.
  const auto target = [&](uint32_t i, double r) { return r * (values[i + 1] / scale + 1.0); };
  std::optional<std::array<double, kOddTerms>> c = fit_knots<kOddTerms>(*knots, odd_powers, target);
  if (!c) return;
  (*c)[0] = frame_filling_term(*c, width, height);
  const std::array<double, 2> centre = distortion_centre(info);
  HeapObject<_DNG_WarpData> warp = heap_object_zeroed<_DNG_WarpData>();
  if (warp) {
    info->dng.dng_warp_data_post_trim = false;
    warp->plane_count = 1;
    warp->warp_model = kWarpModelRectilinear;
    // All planes get the curve although only one counts yet: the chromatic fit reads plane 1,
    // overwrites 0 or 2 and raises the count, and a colour it cannot fit keeps this plain curve.
    for (double(&plane)[4] : warp->radial_coefficients) std::copy(c->begin(), c->end(), plane);
    warp->optical_center[0] = centre[0];
    warp->optical_center[1] = centre[1];
  }
  replace_block(info->dng.dng_warp_data, std::move(warp));
  // Set even when the warp could not be allocated, so the chromatic fit tests the pointer as well.
  pass.distortion_fitted = true;
  pass.distortion_knots = *knots;
}

void take_sony_aberration_lists(std::span<const int16_t> values, SonyLensPass& pass) {
  if (values.empty() || values[0] < int32_t(kMinKnots) || uint32_t(values[0]) + 1 > values.size())
    return;
  const uint32_t n = static_cast<uint32_t>(values[0]);
  const uint32_t half = n / 2;
  // A count of 32 gives red the values 1 to 16; blue gets a zero and then 17 to 31.
  pass.red.assign(values.begin() + 1, values.begin() + 1 + half);
  // The flag accumulates over repeated tables, while the lists hold the latest one.
  pass.red_nonzero = pass.red_nonzero || !all_zero(pass.red);
  // Cleared before the early return, so a short table does not leave the blue list of an earlier
  // one.
  pass.blue.clear();
  if (n < kMinBlueValues) return;
  // The blue list starts at 0 and takes one value fewer: the table's last value is not used.
  pass.blue.assign(half, 0);
  std::copy(values.begin() + half + 1, values.begin() + 2 * half, pass.blue.begin() + 1);
  pass.blue_nonzero = pass.blue_nonzero || !all_zero(std::span(pass.blue).subspan(1));
}

void fit_sony_chromatic_aberration(const SonyLensPass& pass, _QVImageInfo* info) {
  _DNG_WarpData* warp = info->dng.dng_warp_data;
  // The size test keeps list[i] in range: the red list has one value per knot, and the blue list
  // is empty or as long as the red.
  if (!pass.distortion_fitted || warp == nullptr || pass.red.size() != pass.distortion_knots)
    return;
  std::array<double, kOddTerms> distortion;
  std::copy(std::begin(warp->radial_coefficients[1]), std::end(warp->radial_coefficients[1]),
            distortion.begin());
  const auto fit_plane = [&](const std::vector<int16_t>& list, bool nonzero, int plane) {
    if (list.empty() || !nonzero) return;
    const auto target = [&](uint32_t i, double r) {
      // Targets are built on the fitted distortion curve, linear term already adjusted, not on the
      // original samples.
      return odd_polynomial(distortion, r) * (1.0 + list[i] * kSampleUnit * kAberrationUnit);
    };
    const auto c = fit_knots<kOddTerms>(pass.distortion_knots, odd_powers, target);
    if (!c) return;
    warp->plane_count = 3;
    std::copy(c->begin(), c->end(), warp->radial_coefficients[plane]);
  };
  fit_plane(pass.red, pass.red_nonzero, 0);
  fit_plane(pass.blue, pass.blue_nonzero, 2);
}
