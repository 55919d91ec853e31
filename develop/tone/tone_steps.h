#pragma once

#include "develop/render_stage.h"
#include "develop/tone/tone.h"

// Highlight and shadow recovery before colour matching, when either setting is not 0.
void highlight_shadow_steps(const ToneStage& tone, const RenderFacts& facts, RenderSteps& steps);
