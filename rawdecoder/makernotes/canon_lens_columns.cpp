/*
 * Turns the seven columns of a lens-correction block into vignetting and warp coefficients. One
 * function copies the columns out of the block at a given placement, and another fits them under a
 * set of rules, so that layouts differ only in the data they pass. Each fit divides radii by a
 * scale, builds target values from ratios to the first value, and solves for a polynomial. The
 * distortion fit leaves its curve in the image record, where the aberration fit picks it up as its
 * base.
 */
#include "rawdecoder/makernotes/canon_lens_columns.h"

#include <algorithm>

#include "rawdecoder/makernotes/radial_fit.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/lens_correction_data.h"

namespace {

// A zero would make the ratios meaningless, and as the first value it would be a divisor. Since
// reads past the block's end give 0, a value column that runs over the end is rejected here too.
// Radii are not checked.
bool usable(const std::vector<uint16_t>& values) {
  return !values.empty() && std::find(values.begin(), values.end(), 0) == values.end();
}

double scale_of(const CanonRadiusScale& scale, const std::vector<uint16_t>& radii) {
  // A nonzero constant wins over the column's own last radius; the empty test protects back().
  if (scale.constant != 0.0 || radii.empty()) return scale.constant;
  return canon_radius_normaliser(radii.back(), scale.model_factor);
}

std::vector<double> normalised(const std::vector<uint16_t>& radii, double scale) {
  std::vector<double> r;
  for (uint16_t radius : radii) r.push_back(radius / scale);
  return r;
}

void fit_vignetting(const CanonLensColumns& columns, const CanonColumnRules& rules,
                    _QVImageInfo* info) {
  std::vector<uint16_t> values = columns.vignette_values;
  if (rules.repeat_value_one) {
    // Working from left to right carries a value through a run of ones: 1000, 900, 1, 1 becomes
    // 1000, 900, 900, 900. The first value has none before it and stays.
    for (size_t i = 1; i < values.size(); ++i) {
      if (values[i] == 1) values[i] = values[i - 1];
    }
  }
  const std::vector<double> r =
      normalised(columns.vignette_radii, scale_of(rules.vignette_scale, columns.vignette_radii));
  std::vector<double> target;
  // The target is the share of light lost against the first sample, scaled by the amount: 800
  // against 1000 at amount 0.7 gives 0.7 * 0.2 = 0.14.
  for (uint16_t v : values) target.push_back(rules.vignette_amount * (1.0 - double(v) / values[0]));
  const std::optional<VignetteCoefficients> k = fit_even_polynomial(r, target);
  if (!k) return;
  const std::array<double, 2> centre = canon_vignette_centre(info, columns.width, columns.height);
  store_vignette(info, *k, centre[0], centre[1]);
}

void fit_distortion(const CanonLensColumns& columns, const CanonColumnRules& rules,
                    _QVImageInfo* info) {
  const std::vector<uint16_t>& values = columns.distortion_values;
  const std::vector<double> r = normalised(
      columns.distortion_radii, scale_of(rules.distortion_scale, columns.distortion_radii));
  const double w = rules.distortion_weight;
  std::vector<double> target;
  // Blends the measured radius with the unchanged one. For r = 0.5, a ratio of 0.98 and weight 0.8
  // the target is 0.392 + 0.1 = 0.492.
  for (size_t i = 0; i < r.size(); ++i)
    target.push_back((r[i] * (double(values[i]) / values[0])) * w + r[i] * (1.0 - w));
  std::optional<RadialCoefficients> x = fit_odd_polynomial(r, target);
  if (!x) return;
  // A purely linear fit keeps its fitted term, even when the rules carry a fixed one.
  const bool curved = (*x)[1] != 0.0 || (*x)[2] != 0.0 || (*x)[3] != 0.0;
  if (rules.search_linear_term && curved) {
    (*x)[0] =
        rules.fixed_linear_term.value_or(canon_linear_term(*x, columns.width, columns.height));
  }
  store_canon_distortion(info, *x);
}

// Both forms agree, apart from rounding, when keep and weight add up to 1. With p = 0.5, v / v0 =
// 1.1, weight 0.02 and keep 0.98, each gives 0.501.
double aberration_target(const CanonColumnRules& rules, double p, double v, double v0) {
  if (rules.aberration_target == CanonAberrationTarget::kScaledDeviation)
    return p * ((((v - v0) / v0) * rules.aberration_weight) + 1.0);
  return p * rules.aberration_keep + (p * (v / v0)) * rules.aberration_weight;
}

void fit_aberration(const CanonLensColumns& columns, const CanonColumnRules& rules,
                    _QVImageInfo* info) {
  if (info->dng.dng_warp_data == nullptr) {
    if (!rules.identity_warp_for_aberration) return;
    store_canon_identity_warp(info);
    if (info->dng.dng_warp_data == nullptr) return;
  }
  // Plane 1 serves as the base curve because the loop below writes only planes 0 and 2, so both
  // fits start from the same distortion.
  RadialCoefficients distortion;
  std::copy_n(info->dng.dng_warp_data->radial_coefficients[1], distortion.size(),
              distortion.begin());
  const std::vector<double> r = normalised(
      columns.aberration_radii, scale_of(rules.aberration_scale, columns.aberration_radii));
  const std::pair<int, const std::vector<uint16_t>*> planes[] = {{0, &columns.red_values},
                                                                 {2, &columns.blue_values}};
  for (const auto& [plane, values] : planes) {
    std::vector<double> target;
    for (size_t i = 0; i < r.size(); ++i) {
      target.push_back(aberration_target(rules, canon_distortion_polynomial(distortion, r[i]),
                                         (*values)[i], (*values)[0]));
    }
    const std::optional<RadialCoefficients> x = fit_odd_polynomial(r, target);
    // A plane whose fit fails keeps the coefficients the warp record already had.
    if (x) store_canon_aberration_plane(info, plane, *x);
  }
}

}  // namespace

CanonLensColumns read_canon_lens_columns(const CanonLensBlock& block,
                                         const CanonColumnPlacement& placement, uint16_t width,
                                         uint16_t height) {
  const auto& at = placement.at;
  CanonLensColumns columns;
  columns.width = width;
  columns.height = height;
  // A table's value and radius columns are read with the same count, which lets the fits index the
  // values by the number of radii.
  columns.vignette_values = block.u16_run(at[0], placement.vignette_count);
  columns.vignette_radii = block.u16_run(at[1], placement.vignette_count);
  columns.red_values = block.u16_run(at[2], placement.aberration_count);
  columns.blue_values = block.u16_run(at[3], placement.aberration_count);
  columns.aberration_radii = block.u16_run(at[4], placement.aberration_count);
  columns.distortion_values = block.u16_run(at[5], placement.distortion_count);
  columns.distortion_radii = block.u16_run(at[6], placement.distortion_count);
  return columns;
}

void fit_canon_lens_columns(const CanonLensColumns& columns, const CanonColumnRules& rules,
                            _QVImageInfo* info) {
  // Distortion has to come before aberration, which reads the warp record it stores. Red and blue
  // are fitted only when both columns are usable.
  if (usable(columns.vignette_values)) fit_vignetting(columns, rules, info);
  if (usable(columns.distortion_values)) fit_distortion(columns, rules, info);
  if (usable(columns.red_values) && usable(columns.blue_values))
    fit_aberration(columns, rules, info);
}
