#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "rawdecoder/makernotes/radial_fit.h"

struct _QVImageInfo;

// A Canon lens-correction block in memory. Its fields are 16- or 32-bit numbers at byte
// positions from the block's start, in the maker note's byte order. A field past the block's
// end reads as 0, which the layouts take for a missing table, never for data of the file.
class CanonLensBlock {
 public:
  CanonLensBlock(std::span<const uint8_t> bytes, int16_t order) : bytes_(bytes), order_(order) {}

  uint64_t size() const { return bytes_.size(); }
  uint16_t u16(uint64_t at) const;
  uint32_t u32(uint64_t at) const;
  int32_t s32(uint64_t at) const { return static_cast<int32_t>(u32(at)); }
  std::vector<uint16_t> u16_run(uint64_t at, uint64_t count) const;

 private:
  std::span<const uint8_t> bytes_;
  int16_t order_;
};

// The fits of the block's tables, shared by its layouts.

// The warp plane that moves nothing: P(r) = r.
inline constexpr RadialCoefficients kCanonIdentityPlane = {1.0, 0.0, 0.0, 0.0};

// The largest radius a column can hold; see canon_radius_normaliser.
inline constexpr uint16_t kCanonFullScaleRadius = 4095;

// The share of a vignetting table's measured falloff that the fits correct.
inline constexpr double kCanonVignetteAmount = 0.7;

// P(r) of a warp plane's four radial coefficients, summed from the linear term up.
double canon_distortion_polynomial(const RadialCoefficients& x, double r);

// The radius that normalises a radius column: its last radius, except that a full-scale last
// radius (4095) stands for the image corner of a sensor `model_factor` times smaller than the
// frame those radii measure.
double canon_radius_normaliser(uint16_t last_radius, double model_factor);

// The linear term of a distortion fit widened as far as a W x H image stays filled; a fit
// without higher terms, or a block without an image size, keeps its own.
double canon_linear_term(const RadialCoefficients& x, uint16_t width, uint16_t height);

// The vignetting centre of a W x H image inside the raw frame, or its middle when the record
// does not give the frame's trims and size.
std::array<double, 2> canon_vignette_centre(const _QVImageInfo* info, uint16_t width,
                                            uint16_t height);

// A warp record of plane count 1 with the distortion fit in all three planes.
void store_canon_distortion(_QVImageInfo* info, const RadialCoefficients& x);

// A three-plane warp record that moves nothing, for chromatic-aberration fits without a
// distortion fit to build on.
void store_canon_identity_warp(_QVImageInfo* info);

// A chromatic-aberration fit into plane 0 (red) or 2 (blue) of the record's warp record, which
// then counts three planes; nothing without a warp record.
void store_canon_aberration_plane(_QVImageInfo* info, int plane, const RadialCoefficients& x);
