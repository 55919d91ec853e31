#pragma once

#include <span>

// The output resampling kernels. A kernel fills weights[i] for positions[i] (in the kernel's own
// units) and then, unless the weights already sum to exactly 1, scales them so they do. The
// windowed sincs take their window half-width N from the count of positions of the call.
using ResamplingKernel = void (*)(std::span<const float> positions, std::span<float> weights);

// sinc x Blackman window, N = count / 2 rounded down.
void blackman_sinc_kernel(std::span<const float> positions, std::span<float> weights);
// sinc x sinc(|x| / N), N = count / 2.
void lanczos_kernel(std::span<const float> positions, std::span<float> weights);
// sinc x J1(pi u) / u with u = |x| / N, N = count / 2.
void jinc_windowed_sinc_kernel(std::span<const float> positions, std::span<float> weights);
// sinc x cos(pi/2 |x| / N), N = count / 2.
void cosine_windowed_sinc_kernel(std::span<const float> positions, std::span<float> weights);
// The cubic with B = C = 1/3.
void mitchell_netravali_kernel(std::span<const float> positions, std::span<float> weights);
void quadratic_bspline_kernel(std::span<const float> positions, std::span<float> weights);
// The cubic with the Robidoux-sharp coefficients.
void robidoux_sharp_kernel(std::span<const float> positions, std::span<float> weights);
