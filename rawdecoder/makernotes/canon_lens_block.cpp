/*
 * Reads bounds-checked numbers out of a lens-correction block and holds the curve and record
 * helpers that its layouts share. A layout reads its tables, divides the radii, fits a polynomial
 * and stores the result through these functions. The order of the store calls matters: an
 * aberration plane goes only into a warp record that a distortion or identity warp has already
 * made.
 */
#include "rawdecoder/makernotes/canon_lens_block.h"

#include <algorithm>
#include <cmath>

#include "platform/codec/byte_order.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/lens_correction_data.h"

uint16_t CanonLensBlock::u16(uint64_t at) const {
  // Testing the position first keeps the unsigned subtraction from wrapping. With 5 bytes,
  // position 4 leaves 1 byte and gives 0.
  if (at > bytes_.size() || bytes_.size() - at < 2) return 0;
  return load_u16(bytes_.data() + at, order_);
}

uint32_t CanonLensBlock::u32(uint64_t at) const {
  if (at > bytes_.size() || bytes_.size() - at < 4) return 0;
  return load_u32(bytes_.data() + at, order_);
}

std::vector<uint16_t> CanonLensBlock::u16_run(uint64_t at, uint64_t count) const {
  std::vector<uint16_t> values(count);
  for (uint64_t i = 0; i < count; ++i) values[i] = u16(at + 2 * i);
  return values;
}

double canon_distortion_polynomial(const RadialCoefficients& x, double r) {
  return ((x[0] * r + x[1] * std::pow(r, 3)) + x[2] * std::pow(r, 5)) + x[3] * std::pow(r, 7);
}

double canon_radius_normaliser(uint16_t last_radius, double model_factor) {
  const double reciprocal = 1.0 / model_factor;
  // With a factor of 1.6 a last radius of 4095 gives 0.625 * 4095 = 2559.375, while 3000 stays
  // 3000. A factor of 1.0 or less changes nothing.
  if (last_radius == kCanonFullScaleRadius && reciprocal < 1.0) {
    return reciprocal * kCanonFullScaleRadius;
  }
  return last_radius;
}

double canon_linear_term(const RadialCoefficients& x, uint16_t width, uint16_t height) {
  // Widened to 64 bits because the square of a 16-bit side can overflow int.
  const int64_t squares = int64_t{width} * width + int64_t{height} * height;
  // Without an image size the search has no frame to fill.
  if ((x[1] == 0.0 && x[2] == 0.0 && x[3] == 0.0) || squares == 0) return x[0];
  // Half a pixel at the corner.
  const double tolerance = 0.5 / (0.5 * std::sqrt(static_cast<double>(squares)));
  return frame_filling_term(x, width, height, tolerance);
}

std::array<double, 2> canon_vignette_centre(const _QVImageInfo* info, uint16_t width,
                                            uint16_t height) {
  // One trim of 0 is enough to give up the offset on both axes.
  if (info->geometry.left_trim == 0 || info->geometry.top_trim == 0 ||
      info->geometry.raw_width == 0 || info->geometry.raw_height == 0)
    return {0.5, 0.5};
  return {(width * 0.5 + info->geometry.left_trim) / info->geometry.raw_width,
          (height * 0.5 + info->geometry.top_trim) / info->geometry.raw_height};
}

void store_canon_distortion(_QVImageInfo* info, const RadialCoefficients& x) {
  // All three planes are filled although the count drops to 1, so that an aberration fit can raise
  // it to 3 later and find the distortion curve in the planes it does not write.
  store_warp(info, std::array<RadialCoefficients, 3>{x, x, x}, 0.5, 0.5, true);
  if (info->dng.dng_warp_data != nullptr) info->dng.dng_warp_data->plane_count = 1;
}

void store_canon_identity_warp(_QVImageInfo* info) {
  store_warp(info,
             std::array<RadialCoefficients, 3>{kCanonIdentityPlane, kCanonIdentityPlane,
                                               kCanonIdentityPlane},
             0.5, 0.5, true);
}

void store_canon_aberration_plane(_QVImageInfo* info, int plane, const RadialCoefficients& x) {
  _DNG_WarpData* warp = info->dng.dng_warp_data;
  if (warp == nullptr) return;
  warp->plane_count = 3;
  std::copy(x.begin(), x.end(), warp->radial_coefficients[plane]);
}
