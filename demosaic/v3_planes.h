#pragma once

#include <cstdint>
#include <exception>
#include <optional>

#include "demosaic/band_driver.h"
#include "demosaic/float_planes.h"

// The float planes of the v3 Bayer methods: the Gaussian kernels they deconvolve with, the
// work plane the work-plane passes read, and the sharpened green plane.

inline const Kernel3x3 kGaussian040 =
    Kernel3x3::symmetric(0.0016311826f, 0.0371255316f, 0.8449730873f);
inline const Kernel3x3 kGaussian0475 =
    Kernel3x3::symmetric(0.0080131153f, 0.0734897703f, 0.6739883423f);
inline const Kernel3x3 kGaussian05035 =
    Kernel3x3::symmetric(0.0118478807f, 0.0851522088f, 0.6119996309f);

// How a work plane is made: the mosaic at `gain` / white, blurred with the binomial kernel,
// deconvolved by the blur (when `blur_iterations` is above 0), then by the narrow Gaussian.
struct WorkRecipe {
  float gain;
  uint32_t blur_iterations;
  uint32_t gaussian_iterations;
  // The blur leaves the outermost sites as they are instead of extending the edges.
  bool blur_keeps_border;
};

// The work plane in place of `work`, with `scratch` the same size. False when a
// deconvolution failed.
bool build_work_plane(const uint16_t* cfa, uint16_t white, const WorkRecipe& recipe,
                      OwnedFloatPlane& work, OwnedFloatPlane& scratch);

// With a recipe, `work` becomes the work plane of the job's mosaic and the job points at it.
// False when a deconvolution failed; throws std::bad_alloc when memory runs out.
bool attach_work_plane(const std::optional<WorkRecipe>& recipe, demosaic_band_job& area,
                       std::optional<OwnedFloatPlane>& work);

// Runs `body` on the driver's job with the recipe's work plane attached; -1 when there is no
// job, the plane cannot be made, or memory runs out.
template <typename Body>
int run_with_work_plane(std::optional<demosaic_band_job> job,
                        const std::optional<WorkRecipe>& recipe, Body&& body) {
  if (!job) return -1;
  try {
    std::optional<OwnedFloatPlane> work;
    if (!attach_work_plane(recipe, *job, work)) return -1;
    return body(*job);
  } catch (const std::exception&) {
    return -1;
  }
}

// The output's green channel blurred a little and deconvolved with a slightly wider Gaussian
// for `iterations` steps (unscaled 16-bit units); nothing when memory runs out.
std::optional<OwnedFloatPlane> sharpened_green(const demosaic_band_job& area, uint32_t iterations);
