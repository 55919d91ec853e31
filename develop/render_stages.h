#pragma once

#include "develop/detail/detail_steps.h"
#include "develop/monochrome/monochrome_steps.h"
#include "develop/noise/noise_steps.h"
#include "develop/tone/tone_steps.h"
#include "develop/vibrance.h"

// The registry of the render's develop stages, in the order they run: each entry gives the
// place in the colour chain where the stage works, the function that adds its steps and the
// row of the processing parameters it reads. The render visits the places its pipeline has
// and, at each, adds every entry of that place. The core kernel (exposure, tone and fill
// light), the lens corrections and the demosaic with its CFA and Foveon filters run before
// the render, in the preparation; the curves, hue, saturation and toning are colour profiles.
// clang-format off
#define QV_RENDER_STAGES(X) \
  X(Scene,      hot_dead_pixel_steps,    noiseReduction) \
  X(Scene,      highlight_shadow_steps,  tone) \
  X(Scene,      chroma_smoothing_steps,  noiseReduction) \
  X(Scene,      early_median_steps,      noiseReduction) \
  X(Scene,      opponent_noise_steps,    noiseReduction) \
  X(Scene,      older_early_noise_steps, noiseReduction) \
  X(Monochrome, black_and_white_steps,   blackAndWhite) \
  X(Lab,        lab_chroma_noise_steps,  noiseReduction) \
  X(Lab,        luminance_noise_steps,   noiseReduction) \
  X(Lab,        sharpening_steps,        sharpening) \
  X(Lab,        clarity_steps,           sharpening) \
  X(Lab,        lightness_noise_steps,   noiseReduction) \
  X(Finishing,  vibrance_steps,          vibrance)
// clang-format on

// Adds the steps of every entry at `place`, each with its row of `parameters` (the engine's
// processing parameters, which hold every row the registry names).
template <class Parameters>
void add_render_stages(RenderPlace place, const Parameters& parameters, const RenderFacts& facts,
                       RenderSteps& steps) {
#define QV_ADD_RENDER_STAGE(where, add, row) \
  if (place == RenderPlace::where) add(parameters.row, facts, steps);
  QV_RENDER_STAGES(QV_ADD_RENDER_STAGE)
#undef QV_ADD_RENDER_STAGE
}
