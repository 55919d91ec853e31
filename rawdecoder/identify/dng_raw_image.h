#pragma once

#include <array>
#include <optional>

#include "rawdecoder/identify/dng_loader_choice.h"
#include "rawdecoder/record/image_info.h"

// Takes the IFD as the DNG's raw image: copies its strip or tile tables, sets orientation,
// size, trims and camera crop from ActiveArea, DefaultCropOrigin/Size and DefaultUserCrop, the
// CFA code for the active area's parity, pixel aspect, as-shot white balance, bits, levels and
// baseline exposure, then chooses the loader (stored in load_raw) and returns the choice.
// dng_img_data must be set. An ActiveArea that is empty or leaves the image is taken as the
// whole image and written back so; a default crop that leaves the active area is not used.
DngLoader take_dng_raw_image(_QVImageInfo* info, const _TIFF_ImageData& ifd);

// xmag and ymag from DefaultScale (1 without a denominator), times BestQualityScale.
void set_dng_pixel_aspect(_QVImageInfo* info, const _DNG_ImageData& data);

// The largest WhiteLevel value; 0 when the file gives none.
int32_t dng_white_level(const _DNG_ImageData& data);

// The CFA code of the active area: the pattern moves by one row for an odd top and by one
// column for an odd left. Codes other than the four two-colour Bayer layouts stay.
uint32_t dng_filters_for_active_area(uint32_t filters, uint32_t top, uint32_t left);

// As-shot multipliers (red, green, blue; the largest channel response over each channel's)
// from AsShotNeutral, else from AsShotWhiteXY through ColorMatrix2 or ColorMatrix1. A channel
// without a positive response gets 0. nullopt when the file gives neither.
std::optional<std::array<float, 3>> dng_as_shot_multipliers(const _DNG_ImageData& data);

// The black level: the smallest BlackLevel value (0 when the entry held none), or `black` when
// the file has no BlackLevel; then moved by the averaged BlackLevelDeltaH and BlackLevelDeltaV
// values, and never below 0.
int32_t dng_black_level(const _DNG_ImageData& data, int32_t black);
