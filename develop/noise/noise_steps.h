#pragma once

#include "develop/noise/noise_reduction.h"
#include "develop/render_stage.h"

// The noise reduction's steps in the render, one function per registry entry
// (develop/render_stages.h), each adding nothing when the settings or the render leave it out.

// Before colour matching: isolated hot and dead samples, on full-detail renders of images
// demosaiced without the bag interpolation (X-Trans images always), never on Foveon images.
void hot_dead_pixel_steps(const NoiseReductionStage& nr, const RenderFacts& facts,
                          RenderSteps& steps);
// Before colour matching, the first settings version: the chroma difference smoothing passes
// of the chroma level, then the early median and blur.
void chroma_smoothing_steps(const NoiseReductionStage& nr, const RenderFacts& facts,
                            RenderSteps& steps);
void early_median_steps(const NoiseReductionStage& nr, const RenderFacts& facts,
                        RenderSteps& steps);
// Before colour matching: the opponent-space filter of current settings and the early
// restoration of the settings between.
void opponent_noise_steps(const NoiseReductionStage& nr, const RenderFacts& facts,
                          RenderSteps& steps);
void older_early_noise_steps(const NoiseReductionStage& nr, const RenderFacts& facts,
                             RenderSteps& steps);
// On Lab pixels, settings before the opponent filter: the colour stage, then the luminance
// median and blur.
void lab_chroma_noise_steps(const NoiseReductionStage& nr, const RenderFacts& facts,
                            RenderSteps& steps);
void luminance_noise_steps(const NoiseReductionStage& nr, const RenderFacts& facts,
                           RenderSteps& steps);
// On Lab pixels after sharpening, current settings: the lightness filter.
void lightness_noise_steps(const NoiseReductionStage& nr, const RenderFacts& facts,
                           RenderSteps& steps);
