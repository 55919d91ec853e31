#pragma once

#include "develop/monochrome/black_and_white.h"
#include "develop/render_stage.h"

// The black-and-white conversion of internal RGB pixels for the colour world's type (the
// facts' bwType): the grey lightness as a per-pixel stage, the mixer types as a whole-image
// stage; nothing for colour and for the types that work in the colour chain.
void black_and_white_steps(const BlackAndWhiteStage& bw, const RenderFacts& facts,
                           RenderSteps& steps);
