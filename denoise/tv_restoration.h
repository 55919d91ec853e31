#pragma once

#include <cstdint>

// Total-variation restoration of planar float images (channel planes one after another, rows
// packed) by the split Bregman method: an isotropic vectorial total variation (edges shared by
// all channels) against a Gaussian, Laplace or Poisson fidelity term.

enum tv_noise_model : int32_t {
  TV_NOISE_L2 = 0,
  TV_NOISE_L1 = 1,
  TV_NOISE_POISSON = 2,
};

struct tv_options {
  float lambda = 25;         // fidelity weight; larger keeps the result closer to f
  float tolerance = 0.001f;  // stop when one iteration changes u by less (relative)
  float gamma1 = 5;          // penalty of the gradient splitting
  float gamma2 = 8;          // penalty of the fidelity splitting (L1 and Poisson)
  int32_t max_iterations = 100;
  int32_t noise_model = TV_NOISE_L2;
  // Room the caller keeps for the Bregman planes (2 x width x height x channels floats, never
  // read before they are written), or null for planes of the call's own: fresh planes cost
  // page faults on every call.
  float* bregman = nullptr;
  // Start from f itself, whatever u holds: the caller need not copy f into u.
  bool start_from_f = false;
};

inline constexpr tv_options tv_default_options{};

// The Bregman room of `channels` planes: two variables for each.
inline constexpr int64_t tv_bregman_planes(int64_t channels) { return 2 * channels; }

enum class TvResult : int32_t {
  kTvFailed = 0,
  kTvConverged = 1,
  kTvIterationLimit = 2,  // the result in u is valid
};
using enum TvResult;

// The number a noise reduction passes on for a restoration's result.
inline constexpr int tv_result_code(TvResult result) { return static_cast<int>(result); }

// Restores `f` into `u` (which holds the starting guess, unless the options start from f). Returns
// kTvFailed (bad arguments or memory; u unusable), kTvConverged or kTvIterationLimit. Rows are cut
// into bands of a fixed height, so the result is the same on any number of processors.
TvResult tv_restore(float* u, const float* f, int32_t width, int32_t height, int32_t channels,
                    const tv_options* options);

// The name of an entry point's noise-model code: 1 "L1", 2 "Poisson", any other "L2".
const char* tv_noise_model_name(int32_t code);

// Sets the noise model from a name ("L2", "L1", "Poisson" and their other spellings); 0 and
// nothing changed for an unknown name or no record, an absent name meaning L2.
int tv_set_noise_model(tv_options* options, const char* name);
