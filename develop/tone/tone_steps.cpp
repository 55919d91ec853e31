/*
 * Adds the recovery pass as an in-place step; its amounts are worked out once, when the step is
 * added, and travel inside it.
 */
#include "develop/tone/tone_steps.h"

#include "develop/tone/highlight_shadow.h"

void highlight_shadow_steps(const ToneStage& tone, const RenderFacts&, RenderSteps& steps) {
  if (tone.shadows == 0 && tone.highlights == 0) return;
  steps.inPlace("Highlights and shadows failed",
                [amounts = highlight_shadow_amounts(tone.highlights, tone.shadows)](
                    const ImageBuffer& image) { return apply_highlight_shadow(image, amounts); });
}
