#pragma once

#include <cstdint>

#include "develop/detail/sharpening_planes.h"

struct _QVImageInfo;

// What the Foveon develop paths share: their noise arguments, the ISO tables and the Gaussian
// blur with its size rule.

struct FoveonNoiseArguments {
  int32_t early_strength = 0;  // e: the early noise-reduction strength, truncated
  bool hot_dead_enabled = false;
  int32_t hot_threshold = 6;  // 0 to 6 choose a level; other values disable that side
  int32_t dead_threshold = 6;
  bool soft_look = false;
  bool pattern_filter = false;
};

// The hot/dead filter runs when enabled and not both thresholds disable it.
bool foveon_hot_dead_gate(const FoveonNoiseArguments& a);

// The luminance blend weight u (before min(1, u)) for the ISO and x = e / 20.
float foveon_luma_blend(uint32_t iso, float x);

// The luminance smoothing sigma for the ISO and strength e; `monochrome` chooses the second
// monochrome path's column.
float foveon_luma_sigma(uint32_t iso, float e, bool monochrome);

// Side of the Gaussian for sigma: the radius where it falls to 1/100, made even, plus one;
// at least 3.
uint32_t foveon_gaussian_side(float sigma);

// destination = source blurred by the Gaussian of sigma (side by the rule, capped at `cap`
// when it is not 0), edges extended.
void foveon_gaussian_blur(const SharpenPlane& source, SharpenPlane& destination, float sigma,
                          uint32_t cap = 0);

// The 3 x 3 Gaussian of sigma 0.5 that both paths deconvolve their luminance with, 3 steps.
inline constexpr float kFoveonDeconvolutionKernel[9] = {
    0.011343735f, 0.083819494f, 0.011343735f, 0.083819494f, 0.619346976f,
    0.083819494f, 0.011343735f, 0.083819494f, 0.011343735f};
inline constexpr uint32_t kFoveonDeconvolutionIterations = 3;

// The first element of iso_speed.
uint32_t foveon_iso(const _QVImageInfo* info);
