#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "rawdecoder/makernotes/canon_lens_block.h"

struct _QVImageInfo;

// The column layouts of the Canon lens-correction block: seven columns of 16-bit numbers make a
// vignetting table, two chromatic-aberration tables (red and blue planes, on shared radii) and a
// distortion table. Sample i of a table pairs number i of its value column with number i of its
// radius column; every table measures its values against its first one.
struct CanonLensColumns {
  uint16_t width = 0, height = 0;  // the image the tables measure
  std::vector<uint16_t> vignette_values, vignette_radii;
  std::vector<uint16_t> red_values, blue_values, aberration_radii;
  std::vector<uint16_t> distortion_values, distortion_radii;
};

// Where a layout's columns start, in the order of CanonLensColumns, and how many numbers its
// vignetting, chromatic-aberration and distortion columns hold.
struct CanonColumnPlacement {
  std::array<uint64_t, 7> at;
  uint64_t vignette_count, aberration_count, distortion_count;
};

CanonLensColumns read_canon_lens_columns(const CanonLensBlock& block,
                                         const CanonColumnPlacement& placement, uint16_t width,
                                         uint16_t height);

// What radii are divided by: a constant, or (constant 0) the column's last radius under the
// full-scale rule of a model factor.
struct CanonRadiusScale {
  double constant = 0.0;
  double model_factor = 1.0;
};

enum class CanonAberrationTarget {
  kScaledDeviation,  // P(r) ((v - v0) / v0 w + 1)
  kWeightedRatio,    // P(r) keep + P(r) (v / v0) w
};

// How a column layout turns its tables into records.
struct CanonColumnRules {
  double vignette_amount;
  bool repeat_value_one;  // a vignetting value 1 repeats the value before it
  CanonRadiusScale vignette_scale, distortion_scale, aberration_scale;
  double distortion_weight;  // of the measured curve against the identity
  bool search_linear_term;
  std::optional<double> fixed_linear_term;  // stored where the search would run
  CanonAberrationTarget aberration_target;
  double aberration_keep, aberration_weight;
  bool identity_warp_for_aberration;  // else no aberration fit without a warp record
};

// Fits the usable tables (a count above 0 and no value 0) in the order vignetting, distortion,
// chromatic aberration; a table that is not usable, or whose fit is singular, changes nothing.
void fit_canon_lens_columns(const CanonLensColumns& columns, const CanonColumnRules& rules,
                            _QVImageInfo* info);
