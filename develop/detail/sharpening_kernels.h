#pragma once

#include <array>
#include <cstdint>
#include <vector>

// Kernels of the sharpening methods. A Gaussian of side n is the product of one row of n taps
// with itself, so the stages apply it as two one-dimensional passes.

// No cap on the side of a Gaussian (high pass, reveal, edge mask).
inline constexpr uint32_t kGaussianSideUncapped = 0;
// The cap of unsharp mask, difference of Gaussians and deconvolution.
inline constexpr uint32_t kGaussianSideCap = 301;

// How far a Gaussian reaches per unit of radius.
inline constexpr double kGaussianReach = 3.7169221888498383;

// The odd side (at least 3) of the Gaussian for `radius`, capped at `cap` unless it is 0.
uint32_t gaussian_side(double radius, uint32_t cap);

// The sigma of a method's Gaussian for `radius`.
double gaussian_sigma(double radius);

// One row of `side` taps exp(x^2 / (-2 sigma^2)) around the centre, summing to 1.
std::vector<float> gaussian_taps(uint32_t side, double sigma);

// The full side x side kernel (row after row) of `taps` with itself.
std::vector<float> gaussian_square(const std::vector<float>& taps);

// The hybrid method's highest level; higher settings use it.
inline constexpr int32_t kHybridLevelMax = 15;

// The 3 x 3 blur and sharpen kernels of a hybrid level (1 to kHybridLevelMax).
std::array<float, 9> hybrid_blur_kernel(int32_t level);
std::array<float, 9> hybrid_sharpen_kernel(int32_t level);
