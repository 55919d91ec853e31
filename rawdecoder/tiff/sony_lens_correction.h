#pragma once

#include <cstdint>
#include <span>
#include <vector>

struct _QVImageInfo;

// Sony lens tables: signed 16-bit entries whose first value counts the samples that follow,
// taken at evenly spaced radii from the optical centre (0) to the image corner (1).
inline constexpr uint32_t kSonyVignetteValues = 17;
inline constexpr uint32_t kSonyDistortionValues = 17;
inline constexpr uint32_t kSonyAberrationValues = 33;

// What the tables of one IFD (or of the private block) leave for the aberration fit, which
// needs the distortion fit of the same IFD and so runs after its last entry.
struct SonyLensPass {
  std::vector<int16_t> red, blue;  // aberration lists, one sample a knot
  bool red_nonzero = false, blue_nonzero = false;
  bool distortion_fitted = false;
  uint32_t distortion_knots = 0;
};

// Fits the vignetting table into a new dng_vignette_data. A count outside 2 .. 16, samples all
// 0 or a fit that is not finite leave the record as it was.
void fit_sony_vignette(std::span<const int16_t> values, _QVImageInfo* info);

// Fits the distortion table into a new dng_warp_data (one rectilinear plane), its linear term
// the largest that keeps the frame of `width` x `height` inside the image; the centre comes
// from the camera crop when the maker data gave one. Same refusals as the vignette fit.
void fit_sony_distortion(std::span<const int16_t> values, int32_t width, int32_t height,
                         SonyLensPass& pass, _QVImageInfo* info);

// Takes the red and blue lists of an aberration table into the pass; nothing changes in the
// record yet. A count below 2 or above 32 leaves the pass as it was.
void take_sony_aberration_lists(std::span<const int16_t> values, SonyLensPass& pass);

// After the last entry: the red and blue planes of dng_warp_data fitted to the distortion curve
// scaled by the aberration lists, when the distortion fit of this pass has as many knots.
void fit_sony_chromatic_aberration(const SonyLensPass& pass, _QVImageInfo* info);
