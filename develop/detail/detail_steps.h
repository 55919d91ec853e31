#pragma once

#include "develop/detail/sharpening.h"
#include "develop/render_stage.h"

// The detail stages' steps on Lab pixels, for renders with detail stages (a detail scale above
// 0). Sharpening runs clarity first within its own pass; clarity alone runs when the method
// has nothing to do. An unknown method, or a variant, clarity or edge-mask type out of range,
// fails the render.
void sharpening_steps(const SharpeningStage& sharpening, const RenderFacts& facts,
                      RenderSteps& steps);
void clarity_steps(const SharpeningStage& sharpening, const RenderFacts& facts,
                   RenderSteps& steps);
