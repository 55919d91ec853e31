/*
 * Prepares the float planes used around the green passes. attach_work_plane comes before them: it
 * turns the raw mosaic into a filtered plane and hangs it on the job for the passes to read.
 * sharpened_green comes after them and reads green back from the output without writing to it, so
 * the caller decides where the result goes.
 */
#include "demosaic/v3_planes.h"

#include <algorithm>
#include <new>

namespace {

void copy_border(const OwnedFloatPlane& source, OwnedFloatPlane& destination) {
  const int64_t width = source.width;
  const int64_t height = source.height;
  const float* in = source.values.data();
  float* out = destination.data();
  for (int64_t y = 0; y < height; ++y) {
    if (y == 0 || y == height - 1) {
      std::copy(in + y * width, in + (y + 1) * width, out + y * width);
    } else {
      out[y * width] = in[y * width];
      out[y * width + width - 1] = in[y * width + width - 1];
    }
  }
}

}  // namespace

bool build_work_plane(const uint16_t* cfa, uint16_t white, const WorkRecipe& recipe,
                      OwnedFloatPlane& work, OwnedFloatPlane& scratch) {
  const float scale = static_cast<float>(1.0 / white) * recipe.gain;
  for (size_t i = 0; i < work.values.size(); ++i) work.values[i] = cfa[i] * scale;
  convolve_3x3(work, scratch, kBinomial);
  if (recipe.blur_keeps_border) copy_border(work, scratch);
  // With no blur iterations a single deconvolution already ends in work; the two-step route below
  // ends in scratch and needs the swap.
  if (recipe.blur_iterations == 0) {
    return deconvolve_plane(scratch, work, kGaussian040, recipe.gaussian_iterations);
  }
  if (!deconvolve_plane(scratch, work, kBinomial, recipe.blur_iterations)) return false;
  if (!deconvolve_plane(work, scratch, kGaussian040, recipe.gaussian_iterations)) return false;
  work.values.swap(scratch.values);
  return true;
}

bool attach_work_plane(const std::optional<WorkRecipe>& recipe, demosaic_band_job& area,
                       std::optional<OwnedFloatPlane>& work) {
  if (!recipe) return true;
  work.emplace(area.width, area.height);
  OwnedFloatPlane scratch(area.width, area.height);
  if (!build_work_plane(area.cfa, area.white, *recipe, *work, scratch)) return false;
  // Taken after the build, since the swap can leave work with another buffer. The caller's
  // optional owns that buffer and must outlive the passes that read area.work.
  area.work = work->data();
  return true;
}

std::optional<OwnedFloatPlane> sharpened_green(const demosaic_band_job& area, uint32_t iterations) {
  try {
    OwnedFloatPlane green(area.inner_width, area.rows);
    OwnedFloatPlane blurred(area.inner_width, area.rows);
    rgb16_channel_to_plane(area.out, 1, 1.0f, green);
    convolve_3x3(green, blurred, kGaussian0475);
    if (!deconvolve_plane(blurred, green, kGaussian05035, iterations)) return std::nullopt;
    return green;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}
